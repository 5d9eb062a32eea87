// SPDX-License-Identifier: GPL-3.0-or-later
// NetworkManager is asked without waiting: against a stand-in on a private bus that takes its
// time, every lookup returns at once, and the answer counts from a later lookup.
#include "net/linux/network_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using ConnectionSettings = QMap<QString, QVariantMap>;

// Long enough that a lookup which waited for the answer could not pass for one that did not,
// even on a loaded machine under the sanitizers.
constexpr auto kAnswerDelay = std::chrono::milliseconds(700);  // within the 1 s call timeout
constexpr auto kNoWait = std::chrono::milliseconds(500);
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDevice = QStringLiteral("/org/freedesktop/NetworkManager/Devices/7");

// A slow NetworkManager that knows one device, "vorauto0", whose connection has ipv4 method auto.
class SlowNetworkManager final : public QDBusVirtualObject {
 public:
  ~SlowNetworkManager() override {
    for (std::thread& reply : replies_) reply.join();
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QDBusMessage reply;
    if (message.member() == QLatin1String("GetDeviceByIpIface")) {
      const QString name = message.arguments().value(0).toString();
      reply = name == QLatin1String("vorauto0")
                  ? message.createReply(QVariant::fromValue(QDBusObjectPath(kDevice)))
                  : message.createErrorReply(kService + QStringLiteral(".UnknownDevice"),
                                             QStringLiteral("No device found"));
    } else if (message.member() == QLatin1String("GetAppliedConnection")) {
      ConnectionSettings settings;
      settings[QStringLiteral("ipv4")] = QVariantMap{{QStringLiteral("method"), "auto"}};
      reply = message.createReply(
          QList<QVariant>{QVariant::fromValue(settings), QVariant::fromValue(quint64(1))});
    } else {
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.emplace_back([reply, connection]() mutable {
      std::this_thread::sleep_for(kAnswerDelay);
      connection.send(reply);
    });
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> replies_;
};

// Lets the event loop run, as the window's does between two refreshes: the stand-in answers there.
void Wait(std::chrono::milliseconds duration) {
  const Clock::time_point until = Clock::now() + duration;
  while (Clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class NetworkManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted(5000) || !bus_.waitForReadyRead(5000)) {
      GTEST_SKIP() << "dbus-daemon could not be started";
    }
    const QByteArray address = bus_.readLine().trimmed();
    // The utility asks the system bus; here that is the private one.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.constData(), 1);
    qDBusRegisterMetaType<ConnectionSettings>();
    fake_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake-nm")));
    ASSERT_TRUE(fake_->isConnected());
    ASSERT_TRUE(fake_->registerService(kService));
    ASSERT_TRUE(fake_->registerVirtualObject(QStringLiteral("/org/freedesktop/NetworkManager"),
                                             &manager_, QDBusConnection::SubPath));
  }

  void TearDown() override {
    if (fake_) QDBusConnection::disconnectFromBus(QStringLiteral("fake-nm"));
    bus_.kill();
    bus_.waitForFinished(5000);
  }

  // Asks until `want` or a few answer delays; every single lookup must return well before the stand-in answers.
  bool AskUntil(NetworkManagerDhcp& manager, const std::string& interface, bool want) {
    bool dhcp = !want;
    const Clock::time_point deadline = Clock::now() + 4 * kAnswerDelay + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
      const Clock::time_point start = Clock::now();
      dhcp = manager.UsesDhcp(interface);
      EXPECT_LT(Clock::now() - start, kNoWait);
      if (dhcp == want) return true;
      Wait(std::chrono::milliseconds(50));
    }
    return false;
  }

  QProcess bus_;
  SlowNetworkManager manager_;
  std::unique_ptr<QDBusConnection> fake_;
};

TEST_F(NetworkManagerTest, SlowAnswersNeverHoldTheCaller) {
  NetworkManagerDhcp manager;
  // The first lookup only sends the question.
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(manager.UsesDhcp("vorauto0"));
  EXPECT_LT(Clock::now() - start, kNoWait);
  // Two delayed answers later, the device shows as DHCP.
  EXPECT_TRUE(AskUntil(manager, "vorauto0", true));
  // A device NetworkManager does not know stays without DHCP.
  EXPECT_TRUE(AskUntil(manager, "vorother0", false));
  Wait(2 * kAnswerDelay);
  EXPECT_FALSE(manager.UsesDhcp("vorother0"));
  EXPECT_TRUE(manager.UsesDhcp("vorauto0"));
}

}  // namespace
