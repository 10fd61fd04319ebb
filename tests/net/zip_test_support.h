/*
 * Computes CRC-32 checksums and assembles stored ZIP archives byte by byte. Each entry's local
 * header and data go into one buffer while its central directory record goes into another; the end
 * record then locates the central directory by size and offset. The extraction tests use these
 * archives where they need exact control over names and checksums, such as a name holding a NUL or
 * a changed content byte.
 */
#pragma once

// Builds a ZIP archive in memory with stored (uncompressed) entries, written
// by hand so that tests do not need a ZIP library of their own.

#include <QByteArray>
#include <QtEndian>
#include <array>
#include <utility>
#include <vector>

namespace vorn::nettest {

// Standard CRC-32 as ZIP uses it: a 256-entry table built once for the reflected polynomial
// 0xEDB88320, a register starting at all ones, one table lookup per byte, and the result inverted
// at the end.
inline quint32 crc32Of(const QByteArray& data) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data)
        crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Entries: name and content; a name ending in "/" is a folder.
inline QByteArray makeStoredZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    // ZIP stores numbers little-endian: u16 writes the low byte first, and u32 writes its low
    // half, then its high half.
    auto u16 = [](QByteArray& out, quint16 v) {
        out.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
    };
    auto u32 = [&u16](QByteArray& out, quint32 v) {
        u16(out, static_cast<quint16>(v & 0xFFFF));
        u16(out, static_cast<quint16>(v >> 16));
    };
    QByteArray body, central;
    for (const auto& [name, data] : entries) {
        // Where this entry's local header starts; the central record points back to it.
        const quint32 offset = static_cast<quint32>(body.size());
        const quint32 crc = crc32Of(data);
        const quint32 size = static_cast<quint32>(data.size());
        // Local header: signature, version 20, flags with only the UTF-8 bit, method 0, a zero
        // time, the date, CRC, compressed and uncompressed size (equal for stored data), name
        // length and no extra field.
        u32(body, 0x04034b50);
        u16(body, 20);
        u16(body, 0x0800); // UTF-8 names
        u16(body, 0);      // stored
        u16(body, 0);
        u16(body, 0x21); // 1980-01-01
        u32(body, crc);
        u32(body, size);
        u32(body, size);
        u16(body, static_cast<quint16>(name.size()));
        u16(body, 0);
        body += name + data;

        // The central record repeats those fields after one more version field, adds zero comment
        // length, disk number and internal attributes, and ends with external attributes and the
        // local header's offset.
        u32(central, 0x02014b50);
        u16(central, 20);
        u16(central, 20);
        u16(central, 0x0800);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, size);
        u32(central, size);
        u16(central, static_cast<quint16>(name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        // 0x10 in the external attributes marks a folder entry.
        u32(central, name.endsWith('/') ? 0x10 : 0);
        u32(central, offset);
        central += name;
    }
    // The end record follows the central directory: disk numbers 0, the entry count twice, the
    // central directory's size, and its offset, which is body's size because the central records
    // come right after the entries, then no comment.
    QByteArray zip = body + central;
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, static_cast<quint16>(entries.size()));
    u16(zip, static_cast<quint16>(entries.size()));
    u32(zip, static_cast<quint32>(central.size()));
    u32(zip, static_cast<quint32>(body.size()));
    u16(zip, 0);
    return zip;
}

} // namespace vorn::nettest
