// SPDX-License-Identifier: GPL-3.0-or-later
// Formats an IPv4 socket address byte by byte, the same on every platform.
#include "net/ipv4_text.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdio>
#include <cstring>

std::string Ipv4Text(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return {};
  sockaddr_in in{};
  std::memcpy(&in, address, sizeof in);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&in.sin_addr.s_addr);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}
