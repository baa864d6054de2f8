#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataType.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corsys/RefCntObject.h"

#include <cstdint>
#include <vector>

class MetadataRecord;
class Message;

// The binary tuple stream. A block is a header followed by any number of tuples; its readers are
// our BinaryTupleReader, the web channel and the hosted-service stand-in. All numbers are
// little-endian and of fixed width.
//
//   header  magic "CVTB" (4 bytes)
//           wire version: major, minor, patch (3 x u16); 1.0.0, 2.0.0 or 3.0.0
//           flags (u32, the Flag bits below; a reader refuses other bits)
//           column count (u32), then one u8 DataType per column
//   tuple   [u8 0x1E when FLAG_ROW_MARKERS] then per column a u8 tag:
//           0 a value follows, 1 a special value follows as its u8 kind (1 NULL, 7 error; no other)
//   value   integer  i64
//           real     f64 (IEEE bits), then i8 precision and i8 scale when FLAG_REAL_PRECISION
//           string   u32 byte length, then UTF-8 (UTF-16LE when FLAG_UTF16_STRINGS)
//           datetime i64 microseconds since 1970-01-01 UTC, u8 1 (0 for a time of day, whose
//                    microseconds count from midnight)
//           boolean  u8 0 or 1
//           date     i64 microseconds since 1970-01-01 UTC, at midnight
// A column of type unknown (8) holds special values only. A block without columns always has row
// markers, so that its tuples can be counted. The layout is the same in the three wire
// versions; the version tells a peer whether it may read the block at all.
class BinaryTupleWriter : public RefCntObject
{
public:
    enum Flag : uint32_t {
        FLAG_ROW_MARKERS = 1, // a marker byte before each tuple, so a misaligned read is caught
        FLAG_UTF16_STRINGS = 2, // strings as UTF-16LE, which keeps even unpaired surrogates
        FLAG_REAL_PRECISION = 4, // reals carry their precision and scale
    };
    static constexpr uint32_t kKnownFlags = FLAG_ROW_MARKERS | FLAG_UTF16_STRINGS | FLAG_REAL_PRECISION;
    static constexpr unsigned char kMagic[4] = {'C', 'V', 'T', 'B'};
    static constexpr unsigned char kRowMarker = 0x1E;
    static constexpr unsigned char kTagValue = 0;
    static constexpr unsigned char kTagSpecial = 1;

    // The column as the stream sees it: its type, and for strings the collation given to them.
    struct Column
    {
        DataType type = DT_UNKNOWN;
        Collation collation;
    };

    // A wire format other than 1.0.0, 2.0.0 or 3.0.0 raises DataSourceException (type 4).
    BinaryTupleWriter(const VersionNumber &wireFormat, const std::vector<MetadataRecord> &columns);
    BinaryTupleWriter(const VersionNumber &wireFormat, std::vector<Column> columns);

    // Flags for the blocks written from now on; bits other than the known flags are a logic error.
    void SetFlags(uint32_t flags);
    uint32_t GetFlags() const { return m_flags; }
    const VersionNumber &GetWireFormat() const { return m_wireFormat; }
    const std::vector<Column> &GetColumns() const { return m_columns; }

    // Appends the header that starts every block.
    void WriteHeader(Message &message) const;
    // Appends one tuple. A tuple with another number of values than there are columns, or a value
    // (not special) of another type than its column's, raises DataSourceException (type 4) and
    // leaves the message as it was; so does a special value of a kind the platform does not define.
    // A special value is written by its kind; it reads back as that kind in the column's type.
    void WriteTuple(Message &message, const Tuple &tuple) const;
    void WriteTuple(Message &message, const RefCntPtr<Tuple> &tuple) const;

    static std::vector<Column> ColumnsOf(const std::vector<MetadataRecord> &records);
    static bool IsSupportedWireFormat(const VersionNumber &wireFormat);
    // The special kinds the stream carries: those the platform defines (NULL and error).
    static bool IsDefinedSpecialKind(uint8_t kind);

private:
    uint32_t EffectiveFlags() const;

    VersionNumber m_wireFormat;
    std::vector<Column> m_columns;
    uint32_t m_flags = 0;
};
