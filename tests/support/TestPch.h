#pragma once
// The precompiled header of every test binary (cmake/WexorLayers.cmake): the headers nearly every test file
// includes and that cost the most to parse. Only headers that no target's own definitions change belong
// here, so that one compiled form serves every test binary.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
