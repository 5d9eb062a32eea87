// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the interface an operation runs on, by the number its list shows or by device name;
// whether it is ready and why not; and taking its address for the operation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/main_state.h"
#include "net/interface_table.h"

class Desk;

// The slot of the first `listed` slots whose device is named `name_or_index`, or else the slot the
// list numbers so ("1" is the first item, as its label "1: ..." shows). nullopt for neither.
std::optional<std::size_t> FindInterfaceSlot(const MainState& state, std::size_t listed,
                                             std::string_view name_or_index);

// Why the last lookup (`panel`) found the slot not ready, for one line of text.
std::string NotReadyReason(const PanelState& panel);

// Copies the selected slot's address text into InterfaceIp. Without one (no selection, or no
// address yet) shows "Can't get the Interface IP" and returns false.
bool TakeInterfaceIp(MainState& state, Desk& desk, std::optional<std::size_t> selected);
