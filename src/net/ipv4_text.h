// SPDX-License-Identifier: GPL-3.0-or-later
// The dotted-quad text of a socket address, as the capture device lists give them.
#pragma once

#include <string>

struct sockaddr;

// "a.b.c.d" for an IPv4 address; the empty text for none or another family.
std::string Ipv4Text(const sockaddr* address);
