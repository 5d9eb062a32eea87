// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the member time limit setting.
#include "app/window_settings.h"

#include <QSettings>
#include <cmath>

std::optional<std::chrono::milliseconds> MemberTimeoutSetting(const QSettings& settings) {
  bool ok = false;
  const double seconds = settings.value(QLatin1String(kMemberTimeoutKey)).toDouble(&ok);
  // Anything that is not a finite number in (0, 604800] seconds, one week, reads as no limit. The
  // upper bound keeps the millisecond count well within long long.
  if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 7 * 24 * 3600.0) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

void SetMemberTimeoutSetting(QSettings& settings, std::optional<std::chrono::milliseconds> limit) {
  // The limit is stored in seconds, so 2500 ms becomes 2.5. An empty or zero limit removes the key
  // instead, and that reads back as nullopt.
  if (limit && limit->count() > 0) {
    settings.setValue(QLatin1String(kMemberTimeoutKey),
                      static_cast<double>(limit->count()) / 1000.0);
  } else {
    settings.remove(QLatin1String(kMemberTimeoutKey));
  }
  settings.sync();
}
