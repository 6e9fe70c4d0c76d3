/*
 * Gives names to single instruction bytes and, in a nested namespace, to the numbers that follow
 * the 0xFC prefix byte. The two sets overlap, so a number has a meaning only together with its
 * place in the code: 0x10 is Call as a first byte, but 16 after the prefix is TableSize.
 */
#pragma once
// Opcode bytes of the instructions that code outside the big decode switch
// names individually.

#include <cstdint>

namespace tovek::wasm::op {

inline constexpr std::uint8_t Unreachable = 0x00;
inline constexpr std::uint8_t Nop = 0x01;
inline constexpr std::uint8_t Block = 0x02;
inline constexpr std::uint8_t Loop = 0x03;
inline constexpr std::uint8_t If = 0x04;
inline constexpr std::uint8_t Else = 0x05;
// Closes a block, loop or if, and also ends a function body or constant expression, so finding the
// end of a body needs the nesting depth.
inline constexpr std::uint8_t End = 0x0B;
inline constexpr std::uint8_t Br = 0x0C;
inline constexpr std::uint8_t BrIf = 0x0D;
inline constexpr std::uint8_t BrTable = 0x0E;
inline constexpr std::uint8_t Return = 0x0F;
inline constexpr std::uint8_t Call = 0x10;
inline constexpr std::uint8_t CallIndirect = 0x11;
// The two tail calls replace the caller's activation instead of adding one.
inline constexpr std::uint8_t ReturnCall = 0x12;
inline constexpr std::uint8_t ReturnCallIndirect = 0x13;
inline constexpr std::uint8_t Drop = 0x1A;
inline constexpr std::uint8_t Select = 0x1B;
// Carries an explicit result type, which reference operands need; plain Select takes numeric
// operands only.
inline constexpr std::uint8_t SelectTyped = 0x1C;
inline constexpr std::uint8_t LocalGet = 0x20;
inline constexpr std::uint8_t LocalSet = 0x21;
inline constexpr std::uint8_t LocalTee = 0x22;
inline constexpr std::uint8_t GlobalGet = 0x23;
inline constexpr std::uint8_t GlobalSet = 0x24;
inline constexpr std::uint8_t TableGet = 0x25;
inline constexpr std::uint8_t TableSet = 0x26;
inline constexpr std::uint8_t MemorySize = 0x3F;
inline constexpr std::uint8_t MemoryGrow = 0x40;
inline constexpr std::uint8_t I32Const = 0x41;
inline constexpr std::uint8_t I64Const = 0x42;
inline constexpr std::uint8_t F32Const = 0x43;
inline constexpr std::uint8_t F64Const = 0x44;
inline constexpr std::uint8_t I32Add = 0x6A;
inline constexpr std::uint8_t I32Sub = 0x6B;
inline constexpr std::uint8_t I32Mul = 0x6C;
// These three bytes equal the encodings of the value types F64, F32 and I64, so operands must be
// skipped exactly before a byte is read as an opcode.
inline constexpr std::uint8_t I64Add = 0x7C;
inline constexpr std::uint8_t I64Sub = 0x7D;
inline constexpr std::uint8_t I64Mul = 0x7E;
inline constexpr std::uint8_t RefNull = 0xD0;
inline constexpr std::uint8_t RefIsNull = 0xD1;
inline constexpr std::uint8_t RefFunc = 0xD2;
// Not an instruction by itself: a LEB128 u32 follows and selects one, hence the wider type of the
// constants below.
inline constexpr std::uint8_t PrefixFC = 0xFC;

// Sub-opcodes after 0xFC.
namespace fc {
inline constexpr std::uint32_t MemoryInit = 8;
inline constexpr std::uint32_t DataDrop = 9;
inline constexpr std::uint32_t MemoryCopy = 10;
inline constexpr std::uint32_t MemoryFill = 11;
inline constexpr std::uint32_t TableInit = 12;
inline constexpr std::uint32_t ElemDrop = 13;
inline constexpr std::uint32_t TableCopy = 14;
inline constexpr std::uint32_t TableGrow = 15;
inline constexpr std::uint32_t TableSize = 16;
inline constexpr std::uint32_t TableFill = 17;
}  // namespace fc

}  // namespace tovek::wasm::op
