// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a small widget window on a Qt built for Windows: the platform plugin loads and finds fonts,
// the windowsvista style plugin loads and paints, a click reaches a button through Qt Test, and
// non-ASCII text survives. Prints what it saw; status 0 only when all of it held.
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool has_vista = QStyleFactory::keys().contains("windowsvista", Qt::CaseInsensitive);
  if (has_vista) QApplication::setStyle("windowsvista");

  QTabWidget tabs;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* combo = new QComboBox;
  combo->addItems({"eth0", "Ethernet 2"});
  auto* text = new QPlainTextEdit(QString::fromUtf8("Größe \u2013 \u00e9t\u00e9 \u2713"));
  auto* button = new QPushButton("Start");
  layout->addWidget(combo);
  layout->addWidget(text);
  layout->addWidget(button);
  tabs.addTab(page, "Overview");
  tabs.show();
  const bool exposed = QTest::qWaitForWindowExposed(&tabs);

  QSignalSpy clicks(button, &QPushButton::clicked);
  QTest::mouseClick(button, Qt::LeftButton);
  const QImage shot = tabs.grab().toImage();
  const bool text_kept = text->toPlainText() == QString::fromUtf8("Größe – été ✓");
  // Without fonts every text measures empty; offscreen on Windows reads them from a folder.
  const qsizetype families = QFontDatabase::families().size();

  std::printf("platform=%s style=%s fonts=%d exposed=%d clicks=%d painted=%dx%d text=%d\n",
              qPrintable(QApplication::platformName()), qPrintable(QApplication::style()->name()),
              int(families), exposed, int(clicks.count()), shot.width(), shot.height(), text_kept);
  const bool ok = has_vista && families > 0 && exposed && clicks.count() == 1 && !shot.isNull() &&
                  text_kept;
  return ok ? 0 : 1;
}
