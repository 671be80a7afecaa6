// Layout of a FidoNet type-2 packet (FTS-0001) as Tarsier writes it.
//
// packet        ::= packetHeader packedMessage+ terminator
// packetHeader  ::= origNode:u16le destNode:u16le year:u16le month:u16le day:u16le
//                   hour:u16le minute:u16le second:u16le baud:u16le packetType:u16le
//                   origNet:u16le destNet:u16le productCode:u8 serialNumber:u8
//                   password:8*NUL origZone:u16le destZone:u16le fill:20*NUL     (58 bytes)
// packedMessage ::= messageType:u16le origNode:u16le destNode:u16le origNet:u16le
//                   destNet:u16le attribute:u16le cost:u16le dateTime:20 bytes
//                   toName NUL fromName NUL subject NUL text NUL
// terminator    ::= NUL NUL
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/version.h"

namespace PacketLayout {
// The packet header: each field's offset.
inline constexpr size_t kOrigNodeOffset = 0;
inline constexpr size_t kDestNodeOffset = 2;
inline constexpr size_t kYearOffset = 4;
inline constexpr size_t kMonthOffset = 6;
inline constexpr size_t kDayOffset = 8;
inline constexpr size_t kHourOffset = 10;
inline constexpr size_t kMinuteOffset = 12;
inline constexpr size_t kSecondOffset = 14;
inline constexpr size_t kBaudOffset = 16;
inline constexpr size_t kPacketTypeOffset = 18;
inline constexpr size_t kOrigNetOffset = 20;
inline constexpr size_t kDestNetOffset = 22;
inline constexpr size_t kProductCodeOffset = 24;
inline constexpr size_t kSerialNumberOffset = 25;
inline constexpr size_t kPasswordOffset = 26;
inline constexpr size_t kOrigZoneOffset = 34;
inline constexpr size_t kDestZoneOffset = 36;
inline constexpr size_t kFillOffset = 38;
// Type 2+ writers keep a capability word in the fill, and a copy of it
// with its bytes swapped; Tarsier writes zeros there.
// Behind a valid capability word the fill also holds the points (and, for
// a point's packet whose origin net is FFFFh, its boss's net in aux net).
inline constexpr size_t kAuxNetOffset = 38;
inline constexpr size_t kCapabilityCopyOffset = 40;
inline constexpr size_t kCapabilityOffset = 44;
inline constexpr size_t kOrigPointOffset = 50;
inline constexpr size_t kDestPointOffset = 52;

inline constexpr size_t kHeaderSize = 58;
inline constexpr size_t kHeaderFirstPart = kOrigZoneOffset;  // origin node to password; then the zones and fill
inline constexpr size_t kPasswordSize = 8;
inline constexpr size_t kFillSize = 20;
inline constexpr size_t kTerminatorSize = 2;
inline constexpr size_t kMessageFixedSize = 14; // the seven words of a packed message
inline constexpr size_t kDateTimeSize = 20;     // the date string and its NUL
// The most bytes of a packed message's names and subject, each with its NUL.
inline constexpr size_t kNameFieldSize = 36;
inline constexpr size_t kSubjectFieldSize = 72;

inline constexpr uint16_t kPacketType = 2;
inline constexpr uint16_t kMessageType = 2;

inline constexpr int16_t kBaud = 0;
inline constexpr int16_t kProductCodeAndSerial = 210;  // product code D2h, serial number 0
inline constexpr int16_t kCost = 0;
inline constexpr int16_t kPrivateAttribute = 1;

inline constexpr std::string_view kSubject = "Netmail";
inline constexpr std::string_view kTearLine = "---Tarsier " TARSIER_SHORT_VERSION;
}  // namespace PacketLayout

static_assert(PacketLayout::kFillOffset + PacketLayout::kFillSize == PacketLayout::kHeaderSize,
              "the packet header is 58 bytes");
static_assert(PacketLayout::kPasswordOffset + PacketLayout::kPasswordSize == PacketLayout::kOrigZoneOffset,
              "the header's first part ends with the password");
static_assert(PacketLayout::kDestZoneOffset + 2 == PacketLayout::kFillOffset, "the fill follows the zones");
