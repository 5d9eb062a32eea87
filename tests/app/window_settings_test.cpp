// SPDX-License-Identifier: GPL-3.0-or-later
// The member time limit setting: what the settings file may hold and what it means.
#include "app/window_settings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(WindowSettingsTest, MemberTimeoutIsOffUnlessAPositiveNumber) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("vor.conf"), QSettings::IniFormat);
  EXPECT_EQ(MemberTimeoutSetting(settings), std::nullopt);  // off by default
  struct Case {
    QVariant stored;
    std::optional<std::chrono::milliseconds> limit;
  };
  // A plain number is seconds, so 30 becomes 30000 ms and the text "2.5" becomes 2500 ms; zero,
  // negatives, words and "inf" all leave the limit off.
  const Case cases[] = {
      {30, std::chrono::milliseconds(30000)},
      {"2.5", std::chrono::milliseconds(2500)},
      {0, std::nullopt},
      {-4, std::nullopt},
      {"soon", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const Case& c : cases) {
    // Every case writes the same key, so each reading sees only that case's value.
    settings.setValue(kMemberTimeoutKey, c.stored);
    EXPECT_EQ(MemberTimeoutSetting(settings), c.limit) << c.stored.toString().toStdString();
  }
  SetMemberTimeoutSetting(settings, std::chrono::milliseconds(90000));
  EXPECT_EQ(MemberTimeoutSetting(settings), std::chrono::milliseconds(90000));
  // Turning the limit off removes the key instead of storing a zero.
  SetMemberTimeoutSetting(settings, std::nullopt);
  EXPECT_FALSE(settings.contains(kMemberTimeoutKey));
}

}  // namespace
