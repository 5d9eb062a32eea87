// SPDX-License-Identifier: GPL-3.0-or-later
// NetworkManager's applied connections over the system D-Bus, asked without blocking.
#include "net/linux/network_manager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

#include "net/linux/net_namespace.h"

namespace {

// How long a cached answer stands before the interface is asked again, and also how long GiveUp
// keeps every question from going out.
constexpr auto kKeepAnswer = std::chrono::seconds(3);
// An answer later than this marks NetworkManager as slow; nothing waits for it meanwhile.
constexpr int kCallTimeoutMs = 1000;
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");

// Returns at once with a pending call; Advance later polls isFinished, and after kCallTimeoutMs
// the reply is an error message instead.
QDBusPendingCall Send(const QDBusMessage& request) {
  return QDBusConnection::systemBus().asyncCall(request, kCallTimeoutMs);
}

// ipv4.method of an a{sa{sv}} connection.
QString Ipv4Method(const QDBusArgument& connection) {
  // QDBusArgument reads in sequence, so every entry is read in full even after "ipv4" is found;
  // the result stays empty when there is no ipv4 setting or it has no method.
  QString method;
  connection.beginMap();
  while (!connection.atEnd()) {
    QString setting;
    QVariantMap values;
    connection.beginMapEntry();
    connection >> setting >> values;
    connection.endMapEntry();
    if (setting == QLatin1String("ipv4"))
      method = values.value(QStringLiteral("method")).toString();
  }
  connection.endMap();
  return method;
}

// Errors meaning the bus or NetworkManager cannot answer at all. Any other error counts as a plain
// "no" for this interface.
bool Unreachable(const QDBusMessage& reply) {
  const QDBusError::ErrorType type = QDBusError(reply).type();
  return type == QDBusError::ServiceUnknown || type == QDBusError::NoReply ||
         type == QDBusError::TimedOut || type == QDBusError::Disconnected ||
         type == QDBusError::NoServer;
}

}  // namespace

bool NetworkManagerDhcp::UsesDhcp(const std::string& interface) {
  const Clock::time_point now = Clock::now();
  if (now < quiet_until_) return false;
  const auto asked = questions_.find(interface);
  if (asked != questions_.end()) {
    // Advance may have called GiveUp, which already cleared questions_. In that case the erase
    // finds nothing, and the check below returns false.
    if (Advance(interface, asked->second)) questions_.erase(interface);
    if (Clock::now() < quiet_until_) return false;
  } else {
    const auto cached = answers_.find(interface);
    // A stale answer is not erased. It keeps being returned below until the new question's answer
    // replaces it.
    if (cached == answers_.end() || now - cached->second.time >= kKeepAnswer) {
      // NetworkManager serves the initial namespace; in another one an interface of the same
      // name is a different interface.
      if (SameNetNamespace("1") == NamespaceMatch::kOther ||
          !QDBusConnection::systemBus().isConnected()) {
        // Clears all answers and stays quiet for kKeepAnswer, so this check runs at most once per
        // period.
        GiveUp();
        return false;
      }
      QDBusMessage find = QDBusMessage::createMethodCall(
          kService, QStringLiteral("/org/freedesktop/NetworkManager"), kService,
          QStringLiteral("GetDeviceByIpIface"));
      find << QString::fromStdString(interface);
      // First step: the device's object path. Advance turns the same entry into the connection
      // question.
      questions_.insert_or_assign(interface, Question{false, Send(find)});
    }
  }
  const auto answer = answers_.find(interface);
  return answer != answers_.end() && answer->second.dhcp;
}

void NetworkManagerDhcp::GiveUp() {
  quiet_until_ = Clock::now() + kKeepAnswer;
  answers_.clear();
  questions_.clear();
}

bool NetworkManagerDhcp::Advance(const std::string& interface, Question& question) {
  if (!question.call.isFinished()) return false;
  const QDBusMessage reply = question.call.reply();
  const bool answered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
  // When the service is unreachable, waiting per interface is pointless, so every interface falls
  // quiet together.
  if (!answered && Unreachable(reply)) {
    GiveUp();
    return true;
  }
  if (!question.asking_connection) {
    const QString path =
        answered ? reply.arguments().first().value<QDBusObjectPath>().path() : QString();
    // An empty reply, or an error such as an unknown interface, is cached as false and asked again
    // after kKeepAnswer.
    if (path.isEmpty()) {
      answers_[interface] = {false, Clock::now()};  // an interface NetworkManager does not know
      return true;
    }
    QDBusMessage applied =
        QDBusMessage::createMethodCall(kService, path, kService + QStringLiteral(".Device"),
                                       QStringLiteral("GetAppliedConnection"));
    applied << 0u;
    // The question is replaced in place and false is returned, so the entry stays and a later
    // UsesDhcp polls this second call.
    question = Question{true, Send(applied)};
    return false;
  }
  // No answer here: an unmanaged device, which has no applied connection.
  bool dhcp = false;
  // A failed second step is cached as false, like an unmanaged device.
  if (answered) {
    const QVariant connection = reply.arguments().first();
    dhcp = connection.canConvert<QDBusArgument>() &&
           Ipv4Method(connection.value<QDBusArgument>()) == QLatin1String("auto");
  }
  answers_[interface] = {dhcp, Clock::now()};
  return true;
}
