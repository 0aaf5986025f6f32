#pragma once
// The register blocks of a software interrupt and the call that issues one, as the DOS
// program's run-time library offers them: the general registers with their byte halves, the
// carry flag (set when a DOS service failed, AX then holding the DOS error code) and the zero
// flag (the keyboard test's "no key").
//
// The extended registers are as wide as a flat address of the host, so that a service that
// takes a buffer (DS:DX, DS:SI in real mode) finds its address in EDX or ESI, as a 32-bit
// program under a DOS extender passes it.
#include <cstdint>

namespace pc {

class Register {
public:
    std::uint8_t low() const { return static_cast<std::uint8_t>(value_ & 0xFF); }
    std::uint8_t high() const { return static_cast<std::uint8_t>((value_ >> 8) & 0xFF); }
    std::uint16_t word() const { return static_cast<std::uint16_t>(value_ & 0xFFFF); }
    std::uintptr_t extended() const { return value_; }

    void setLow(std::uint8_t byte) { value_ = (value_ & ~std::uintptr_t(0xFF)) | byte; }
    void setHigh(std::uint8_t byte) { value_ = (value_ & ~std::uintptr_t(0xFF00)) | (std::uintptr_t(byte) << 8); }
    void setWord(std::uint16_t word) { value_ = (value_ & ~std::uintptr_t(0xFFFF)) | word; }
    void setExtended(std::uintptr_t value) { value_ = value; }

    // A flat address in the register.
    template <class T>
    T* address() const { return reinterpret_cast<T*>(value_); }
    void setAddress(const void* pointer) { value_ = reinterpret_cast<std::uintptr_t>(pointer); }

private:
    std::uintptr_t value_ = 0;
};

struct Registers {
    Register ax, bx, cx, dx, si, di;
    bool carry = false;
    bool zero = false;
};

// Issues software interrupt `number` (0x10 video BIOS, 0x16 keyboard BIOS, 0x21 DOS) with the
// input registers; the output block receives every register as the service left it (the
// input values where it changed nothing). An interrupt the machine does not serve returns
// the registers unchanged with the carry flag set.
void callInterrupt(int number, const Registers& in, Registers& out);

}  // namespace pc
