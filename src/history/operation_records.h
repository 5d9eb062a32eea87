// SPDX-License-Identifier: GPL-3.0-or-later
// What each operation leaves in its history record, for the window and the command line alike:
// the facts its outcome carries and how it ended. A member the user stopped is noted by the
// recording desk and outranks what is written here.
#pragma once

#include "bridge/mac_query.h"
#include "bridge/version.h"
#include "diag/link_diagnostic.h"
#include "diag/remote_target.h"
#include "history/history.h"
#include "upgrade/upgrade.h"

// Get Version: the version read and the hardware configuration; failed unless both were read.
void RecordOutcome(OperationRecord& record, const VersionOutcome& outcome);
// The query of the Upgrade tab: the A target read; failed when none was.
void RecordOutcome(OperationRecord& record, const MacQueryOutcome& outcome);
// The query of the Diagnostic tab: the A target and the B target settled on; failed when the
// search failed or no B target answered.
void RecordOutcome(OperationRecord& record, const DiscoveryOutcome& outcome);
// Download: the version before (the last one this instance read from the target), the one read
// back, the hardware configuration checked; declined on a No to the hardware warning, failed
// unless upgraded.
void RecordOutcome(OperationRecord& record, const DownloadResult& result);
// Diagnose: the figures as the fields show them; failed unless the figures were read.
void RecordOutcome(OperationRecord& record, const DiagnosticOutcome& outcome);
