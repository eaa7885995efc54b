#pragma once

// One fuzz input against the console-service state restore: the bytes are decoded as MessagePack and
// restored into services that already hold objects. A restore must accept the document (and then capture
// and restore it again unchanged) or reject it without any change; a violation aborts.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host_state_fuzz {

void RunHostStateInput(const std::uint8_t* data, std::size_t size);

// A MessagePack document of services with a few objects, handles and a waiter: a seed for mutations.
std::vector<std::uint8_t> SeedDocument();

}  // namespace host_state_fuzz
