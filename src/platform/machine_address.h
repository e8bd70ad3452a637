// The machine's own address on its network, as both programs take it: the console writes it into
// the service's HttpIp at every start, and the service listens on it when HttpIp says "auto".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace net {

// The first IPv4 address of the first network interface that is up, running and not the
// loopback, in the system's order of interfaces; "127.0.0.1" when there is none. Asks the system
// each time (an address may change while a program runs). Never throws.
std::string MachineAddress();

// Whether an address setting asks for the machine's address: "auto" in any letter case, blanks
// and control characters around it allowed.
bool IsAutoAddress(std::string_view setting);

// The address an address setting stands for: `machine()` (MachineAddress by default) for
// "auto", the setting as written otherwise.
std::string AddressOf(const std::string& setting, const std::function<std::string()>& machine = MachineAddress);

}  // namespace net
