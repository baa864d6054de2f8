/*
 * Turns the texts of a catalogue variable row into typed data. ResolveDataType splits
 * columnSqlType into a bare name, looked up in the type map, and up to two sizes.
 * ParseVariableValue takes type, precision and scale as arguments, so a caller passing the
 * record's fields has to call ResolveDataType first. IsHanaObjectReference is independent of both
 * and decides by a character scan whether an entity text has the allowed form. Nothing is shared
 * between calls except the constant name map.
 */
#include "connectors/hana/VariableViewRecord.h"

#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <QChar>

#include <limits>

namespace {

// A precision or scale of the type text: 0 when it is not a number, -1 (not given) when it does
// not fit the 8 bits a real carries them in.
int8_t SizeOf(const TString &part)
{
    bool ok = false;
    const long long value = part.toLongLong(&ok);
    if (!ok)
        return 0;
    // The range is -128 to 127, so "200" gives -1 and reads the same as a size that was never
    // given.
    if (value < std::numeric_limits<int8_t>::min() || value > std::numeric_limits<int8_t>::max())
        return -1;
    return static_cast<int8_t>(value);
}

bool IsIdentifierCharacter(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
            c == u'$' || c == u'#' || c == u'/';
    // This judges one UTF-16 unit at a time. Half of a surrogate pair is no letter, so a character
    // beyond the 16-bit range passes only inside double quotes.
    return QChar(c).isLetterOrNumber();
}

} // namespace

const std::map<TString, DataType> &GetHanaTypeNameMap()
{
    // Keys are compared exactly, so a new name must be entered in upper case to match the
    // upper-cased lookup in ResolveDataType.
    static const std::map<TString, DataType> names = {{u"TINYINT", DT_INTEGER}, {u"SMALLINT", DT_INTEGER},
        {u"INTEGER", DT_INTEGER}, {u"BIGINT", DT_INTEGER}, {u"DEC", DT_REAL}, {u"DECIMAL", DT_REAL},
        {u"SMALLDECIMAL", DT_REAL}, {u"REAL", DT_REAL}, {u"FLOAT", DT_REAL}, {u"DOUBLE", DT_REAL}, {u"CHAR", DT_STRING},
        {u"CHARACTER", DT_STRING}, {u"VARCHAR", DT_STRING}, {u"NVARCHAR", DT_STRING}, {u"ALPHANUM", DT_STRING},
        {u"SHORTTEXT", DT_STRING}, {u"TIME", DT_DATETIME}, {u"TIMESTAMP", DT_DATETIME}, {u"LONGDATE", DT_DATETIME},
        {u"SECONDTIME", DT_DATETIME}, {u"BOOLEAN", DT_BOOLEAN}, {u"DATE", DT_DATE}, {u"SECONDDATE", DT_DATE},
        {u"DAYDATE", DT_DATE}};
    return names;
}

void VariableViewRecord::ResolveDataType()
{
    // Cleared first so that a second call on the same record keeps no sizes from the earlier type.
    precision = -1;
    scale = -1;
    TString base = columnSqlType;
    int8_t first = -1;
    int8_t second = -1;
    const size_t open = columnSqlType.find(u'(');
    if (open != TString::npos) {
        const size_t close = columnSqlType.find(u')', open);
        if (close == TString::npos)
            throw DataSourceException(
                TFormatString(u"_SYS_BI.BIMC_VARIABLE_VIEW: the COLUMN_SQL_TYPE \"%1\" of variable \"%2\" of \"%3\" "
                              u"has no closing parenthesis.")
                    .arg(columnSqlType)
                    .arg(variableName)
                    .arg(cubeName));
        const TString inside(columnSqlType.substr(open + 1, close - open - 1));
        // "DECIMAL(10,2)" has inside "10,2", which gives first 10, second 2 and base "DECIMAL".
        // "NVARCHAR(20)" has no comma, so first is 20 and second stays -1. Text after a second
        // comma is ignored.
        const size_t comma = inside.find(u',');
        first = SizeOf(TString(inside.substr(0, comma)));
        if (comma != TString::npos)
            second = SizeOf(TString(inside.substr(comma + 1, inside.find(u',', comma + 1) - comma - 1)));
        base = TString(columnSqlType.substr(0, open));
    }
    const auto &names = GetHanaTypeNameMap();
    const auto found = names.find(base.toUpper());
    dataType = found == names.end() ? DT_UNKNOWN : found->second;
    // The 20 of "NVARCHAR(20)" is dropped here because its type is not real. "DECIMAL(10)" sets
    // precision 10 and leaves scale at -1.
    if (dataType == DT_REAL && (first != -1 || second != -1)) {
        precision = first;
        scale = second;
    }
}

DataValue ParseVariableValue(
    const TString &text, DataType type, const Collation &collation, int8_t precision, int8_t scale)
{
    if (type == DT_STRING)
        return DataValue(collation, text);
    if (type == DT_DATETIME || type == DT_DATE) {
        DateTime parsed;
        if (DateTime::ParseDateTimeTryAllFormats(text, parsed))
            return DataValue(parsed, type);
        return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, type);
    }
    return DataValueParser::ParseGeneric(type, collation, precision, scale, text, false);
}

bool IsHanaObjectReference(const TString &entity)
{
    std::size_t position = 0;
    const std::size_t size = entity.size();
    while (true) {
        if (position < size && entity[position] == u'"') {
            ++position;
            bool closed = false;
            bool empty = true;
            while (position < size) {
                const char16_t c = entity[position++];
                if (c == u'\0')
                    return false;
                if (c != u'"') {
                    empty = false;
                    continue;
                }
                // A doubled quote is content, not the end: """" is a segment holding one quote,
                // while "" is empty and refused.
                if (position < size && entity[position] == u'"') {
                    ++position;
                    empty = false;
                    continue;
                }
                closed = true;
                break;
            }
            if (!closed || empty)
                return false;
        } else {
            const std::size_t start = position;
            while (position < size && IsIdentifierCharacter(entity[position]))
                ++position;
            // No character was taken, which covers an empty entity, a leading dot, two dots in a
            // row and a trailing dot.
            if (position == start)
                return false;
        }
        // The only way to succeed is to end exactly after a complete segment. The number of
        // segments is not limited.
        if (position == size)
            return true;
        if (entity[position] != u'.')
            return false;
        ++position;
    }
}
