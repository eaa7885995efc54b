// Single-precision operations for native code, through the soft float with the guest's FPSCR controls.

#include "runtime/guest/cpu/VfpBinary32.h"

#include "runtime/guest/cpu/SoftFloat.h"

namespace wexor::recomp::a32 {

namespace {

uint64_t Pack(const FloatResult& result) {
    return (static_cast<uint64_t>(result.flags) << 32) | static_cast<uint32_t>(result.bits);
}

Control ControlOf(uint32_t fpscr) {
    return Control::FromFpscr(fpscr);
}

}  // namespace

uint64_t VfpBinary32Add(uint32_t a, uint32_t b, uint32_t fpscr) {
    return Pack(FloatAdd(kBinary32, a, b, ControlOf(fpscr)));
}

uint64_t VfpBinary32Subtract(uint32_t a, uint32_t b, uint32_t fpscr) {
    return Pack(FloatSubtract(kBinary32, a, b, ControlOf(fpscr)));
}

uint64_t VfpBinary32Multiply(uint32_t a, uint32_t b, uint32_t fpscr) {
    return Pack(FloatMultiply(kBinary32, a, b, ControlOf(fpscr)));
}

uint64_t VfpBinary32Divide(uint32_t a, uint32_t b, uint32_t fpscr) {
    return Pack(FloatDivide(kBinary32, a, b, ControlOf(fpscr)));
}

uint64_t VfpBinary32MultiplyAccumulate(uint32_t acc, uint32_t a, uint32_t b, uint32_t fpscr) {
    return Pack(FloatMultiplyAdd(kBinary32, acc, a, b, false, false, ControlOf(fpscr)));
}

uint64_t VfpBinary32MultiplySubtract(uint32_t acc, uint32_t a, uint32_t b, uint32_t fpscr) {
    return Pack(FloatMultiplyAdd(kBinary32, acc, a, b, false, true, ControlOf(fpscr)));
}

uint64_t VfpBinary32NegativeMultiplyAccumulate(uint32_t acc, uint32_t a, uint32_t b, uint32_t fpscr) {
    return Pack(FloatMultiplyAdd(kBinary32, acc, a, b, true, true, ControlOf(fpscr)));
}

uint64_t VfpBinary32NegativeMultiplySubtract(uint32_t acc, uint32_t a, uint32_t b, uint32_t fpscr) {
    return Pack(FloatMultiplyAdd(kBinary32, acc, a, b, true, false, ControlOf(fpscr)));
}

uint64_t VfpBinary32NegativeMultiply(uint32_t a, uint32_t b, uint32_t fpscr) {
    FloatResult product = FloatMultiply(kBinary32, a, b, ControlOf(fpscr));
    product.bits = FloatNegate(kBinary32, product.bits);
    return Pack(product);
}

uint64_t VfpBinary32SquareRoot(uint32_t a, uint32_t fpscr) {
    return Pack(FloatSquareRoot(kBinary32, a, ControlOf(fpscr)));
}

uint64_t VfpBinary32FromSigned(int32_t value, uint32_t fpscr) {
    return Pack(FloatFromInt32(kBinary32, static_cast<uint32_t>(value), true, ControlOf(fpscr)));
}

uint64_t VfpBinary32FromUnsigned(uint32_t value, uint32_t fpscr) {
    return Pack(FloatFromInt32(kBinary32, value, false, ControlOf(fpscr)));
}

uint64_t VfpBinary32ToSigned(uint32_t a, uint32_t fpscr) {
    return Pack(FloatToInt32(kBinary32, a, true, ControlOf(fpscr)));
}

uint64_t VfpBinary32ToUnsigned(uint32_t a, uint32_t fpscr) {
    return Pack(FloatToInt32(kBinary32, a, false, ControlOf(fpscr)));
}

uint64_t VfpBinary32Compare(uint32_t a, uint32_t b, bool signal_on_quiet_nan) {
    const CompareResult result = FloatCompare(kBinary32, a, b, signal_on_quiet_nan);
    return (static_cast<uint64_t>(result.flags) << 32) | (result.nzcv << 28);
}

}  // namespace wexor::recomp::a32
