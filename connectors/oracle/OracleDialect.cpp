// The Oracle dialects' construction and their statements.
#include "connectors/oracle/OracleDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/oracle/OracleFunctionTable.h"
#include "connectors/oracle/OracleNLSSortCollations.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <cmath>

namespace {

// The format models and units FormatDatepart writes, by date part.
constexpr const char16_t *kDateNameModels[Expression::kDatePartCount] = {
    u"YYYY", u"Q", u"Month", u"FMDDD", u"FMDD", u"FMDay", u"WW", u"FMHH24", u"FMMI", u"FMSS"};
// These models pad their numbers where the FM models above do not: seven o'clock is 07 with HH24
// and 7 with FMHH24. The entries follow the order of the date parts, as in the other tables here.
constexpr const char16_t *kDatePartModels[Expression::kDatePartCount] = {
    u"YYYY", u"Q", u"MM", u"DDD", u"DD", u"D", u"WW", u"HH24", u"MI", u"SS"};
// Day of year, day and weekday share DAY, since moving a date by any of them moves it by days.
constexpr const char16_t *kIntervalUnits[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Before 10.2 the hour and the minute truncate by a round trip through TO_CHAR in these models.
constexpr const char16_t *kTruncModels[Expression::kDatePartCount] = {u"YEAR", u"Q", u"MONTH", u"DD", u"DD", u"DD",
    u"IW", u"YYYY-MM-DD HH24", u"YYYY-MM-DD HH24:MI", u"YYYY-MM-DD HH24:MI:SS"};
// TRUNC takes HH24 and MI as units itself, so only the second still needs the full model of the
// round trip.
constexpr const char16_t *kTrunc102Models[Expression::kDatePartCount] = {
    u"YEAR", u"Q", u"MONTH", u"DD", u"DD", u"DD", u"IW", u"HH24", u"MI", u"YYYY-MM-DD HH24:MI:SS"};

// Temporary tables keep a name's number ("#T..._12a") in the room left to add one.
constexpr int32_t kNumberRoom = 5;
// ORA_HASH's buckets stop doubling here: a sample's share keeps at most this precision.
constexpr int64_t kMaxSampleBuckets = int64_t(1) << 30;
// The length of a string column whose definition gives none.
constexpr uint64_t kDefaultStringLength = 255;

// The statement id stands in both START WITH and CONNECT BY, which keeps rows of other plans in
// plan_table out of the tree. The columns plan1 to plan4 repeat the pieces of plan one by one. A
// step at level 3 and position 2 is indented by four blanks and numbered "2.2"; the root has
// neither.
constexpr const char16_t *kPlanTree = u"SELECT LPAD(' ', 2 * (level - 1)) ||\n"
                                      u"       DECODE (level,1,NULL,level-1 || '.' || pt.position || ' ') ||\n"
                                      u"       INITCAP(pt.operation) ||\n"
                                      u"       DECODE(pt.options,NULL,'',' (' || INITCAP(pt.options) || ')') plan,\n"
                                      u"       LPAD(' ', 2 * (level - 1)) plan1,\n"
                                      u"       DECODE(level,1,NULL,level-1 || '.' || pt.position || ' ') plan2,\n"
                                      u"       INITCAP(pt.operation) plan3,\n"
                                      u"       DECODE(pt.options,NULL,'',' (' || INITCAP(pt.options) || ')') plan4,\n"
                                      u"       pt.object_type,\n"
                                      u"       pt.bytes,\n"
                                      u"       pt.cost,\n"
                                      u"       pt.partition_start,\n"
                                      u"       pt.partition_stop\n"
                                      u"FROM   plan_table pt\n"
                                      u"START WITH pt.id = 0\n"
                                      u"  AND pt.statement_id = '%1'\n"
                                      u"CONNECT BY PRIOR pt.id = pt.parent_id\n"
                                      u"  AND pt.statement_id = '%1'\n"
                                      u"ORDER SIBLINGS BY id, position";

// Null and empty both mean that the clause is absent.
bool IsClause(const char16_t *clause)
{
    return clause && *clause;
}

// The keyword brings its own line break and blank, so an absent clause leaves no trace in the
// statement.
void AppendClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (IsClause(clause))
        statement += TString(keyword) + clause;
}

// The number a temporary table's name ends in: one to three digits, not led by 0, then 'a'.
bool IsTableNumber(std::u16string_view tail)
{
    // "7a" and "120a" pass; "a" is too short, "1234a" too long, and "012a" starts with 0.
    if (tail.size() < 2 || tail.size() > 4 || tail.back() != u'a' || tail.front() < u'1' || tail.front() > u'9')
        return false;
    // Checks the characters between the first digit and the closing 'a'; for "7a" there are none.
    for (size_t index = 1; index + 1 < tail.size(); ++index) {
        if (tail[index] < u'0' || tail[index] > u'9')
            return false;
    }
    return true;
}

// The underscore counts as part of a word, so "begin_date" and "t_begin" do not hold the word
// "begin".
bool IsWordCharacter(char16_t character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
        (character >= u'0' && character <= u'9') || character == u'_';
}

// Whether the word "begin" stands in the text, in any case: a PL/SQL block, whose ';' end its own
// statements.
bool HoldsBeginWord(const TString &text)
{
    constexpr std::u16string_view kBegin = u"begin";
    for (size_t at = 0; at + kBegin.size() <= text.size(); ++at) {
        bool matches = true;
        // Setting bit 0x20 turns an ASCII capital into its small letter, and no other character
        // becomes a letter of "begin" by it.
        for (size_t index = 0; matches && index < kBegin.size(); ++index)
            matches = (text[at + index] | 0x20) == kBegin[index];
        // Both neighbours have to be a text end or a non-word character: "BEGIN p;" matches,
        // "beginning" does not.
        if (matches && (at == 0 || !IsWordCharacter(text[at - 1])) &&
            (at + kBegin.size() == text.size() || !IsWordCharacter(text[at + kBegin.size()])))
            return true;
    }
    return false;
}

bool IsBlank(char16_t character)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return character == u' ' || (character >= u'\t' && character <= u'\r');
}

// The text's pieces between the ';' that stand outside literals, quoted names and comments, with
// whether each holds anything but blanks and comments. split false: the whole text is one piece.
struct Piece
{
    TString text;
    bool hasContent = false;
};

// Walks the text once with one state for the construct it is in. The text "a; b ';' -- c;" gives
// the pieces "a" and " b ';' -- c;", because the second ';' stands in a literal and the third in a
// comment. Comments stay in the pieces, and an unclosed literal or comment runs to the end of the
// text.
std::vector<Piece> ScanStatements(const TString &text, bool split)
{
    enum class State { Code, Literal, QuotedName, LineComment, BlockComment };
    // There is a piece from the start, so back() is valid even before the first ';'. A text ending
    // in ';' leaves a last piece without content.
    std::vector<Piece> pieces(1);
    State state = State::Code;
    for (size_t index = 0; index < text.size(); ++index) {
        const char16_t character = text[index];
        const char16_t next = index + 1 < text.size() ? text[index + 1] : u'\0';
        Piece &piece = pieces.back();
        switch (state) {
        case State::Code:
            // The ';' goes into neither piece, as Oracle does not accept it at the end of a single
            // SQL statement. Without split it falls through and is kept like other text.
            if (character == u';' && split) {
                pieces.emplace_back();
                continue;
            }
            if (character == u'-' && next == u'-') {
                state = State::LineComment;
            } else if (character == u'/' && next == u'*') {
                state = State::BlockComment;
                piece.text.push_back(character);
                piece.text.push_back(next);
                ++index;
                continue;
            } else if (!IsBlank(character)) {
                // An opening quote counts as content too, so a piece is kept even if it holds
                // nothing but a literal.
                piece.hasContent = true;
                if (character == u'\'')
                    state = State::Literal;
                else if (character == u'"')
                    state = State::QuotedName;
            }
            break;
        case State::Literal:
            // A doubled quote ends the literal and opens it again at once.
            if (character == u'\'')
                state = State::Code;
            break;
        case State::QuotedName:
            if (character == u'"')
                state = State::Code;
            break;
        case State::LineComment:
            // The line break is still added to the piece, so the code after the comment does not
            // become part of it.
            if (character == u'\n' || character == u'\r')
                state = State::Code;
            break;
        case State::BlockComment:
            // Taking the '/' along keeps it from being read as code, where it would mark a piece
            // of mere comments as having content.
            if (character == u'*' && next == u'/') {
                state = State::Code;
                piece.text.push_back(character);
                piece.text.push_back(next);
                ++index;
                continue;
            }
            break;
        }
        piece.text.push_back(character);
    }
    return pieces;
}

} // namespace

OracleDialect::OracleDialect() : SQLDialect(TString(OracleConstants::valueClassAttr), OracleConstants::sVersion8i, true)
{
    // Oracle's own limit for names before 12.2. MangleIdentifier cuts to it.
    m_maxIdentifierLength = 30;
    AddFunctionTable(OracleFunctionTable(), false);
    AddSupportedAggs(OracleSupportedAggs());
    // The collations exist before any dialect is used.
    NLSSortCollations();
}

OracleDialect::~OracleDialect() = default;

const OracleDialect *OracleDialect::Singleton()
{
    // The slot is local to this function, so each dialect class keeps its own instance.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<OracleDialect>(&slot);
}

TString OracleDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    // Each enumerator returns from its case, so the exception below is reached only by a value
    // outside the enumeration.
    switch (function) {
    case Expression::DATENAME:
        return TString(Expression::DatePartEntry(kDateNameModels, part));
    case Expression::DATEPART:
        return TString(Expression::DatePartEntry(kDatePartModels, part));
    case Expression::DATEADD:
    case Expression::DATEDIFF:
        return TString(Expression::DatePartEntry(kIntervalUnits, part));
    case Expression::DATETRUNC:
        return TString(Expression::DatePartEntry(kTruncModels, part));
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
}

TString OracleDialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    return TString::number(static_cast<int>(Expression::CheckStartOfWeek(sow)));
}

TString OracleDialect::QuoteStringLiteral(const TString &text) const
{
    // A NUL is refused before any of the literal is built.
    RefuseNul(text, u"text");
    TString literal;
    literal.reserve(text.size() + 8);
    literal.push_back(u'\'');
    for (const char16_t character : text) {
        // The modifier apostrophe U+02BC and the fullwidth one U+FF07 are written as two plain
        // quotes, since a conversion of character sets can turn them into a quote that would end
        // the literal. The value then holds a plain quote in their place.
        if (character == u'\'' || character == u'\u02BC' || character == u'\uFF07') {
            literal += u"''";
            continue;
        }
        literal.push_back(character);
    }
    literal.push_back(u'\'');
    return literal;
}

TString OracleDialect::MangleIdentifier(const TString &name) const
{
    // A "#T" name that has no number yet is cut to 25 characters instead of 30, so that "_123a",
    // the longest number with its underscore, still fits. A name that already ends in a number may
    // use the full length, and its number is not cut off to make room for another.
    int32_t limit = m_maxIdentifierLength;
    if (name.startsWith(u"#T")) {
        const size_t underscore = name.rfind(u'_');
        // Without an underscore the whole name is the tail; it starts with '#', so it is not taken
        // for a number.
        const std::u16string_view tail =
            underscore == TString::npos ? std::u16string_view(name) : std::u16string_view(name).substr(underscore + 1);
        if (!IsTableNumber(tail))
            limit -= kNumberRoom;
    }
    TString mangled = TruncateRemoteAlias(name, limit);
    // A quoted Oracle name cannot contain a double quote. The replacement is one character for
    // one, so the length set above holds.
    for (char16_t &character : mangled) {
        if (character == u'"')
            character = u'_';
    }
    return mangled;
}

TString OracleDialect::FormatSetIsolationLevel(IsolationLevel il) const
{
    // Oracle sessions know only these two levels, so another one is refused here before it reaches
    // the server.
    if (!(il == ReadCommitted || il == Serializable))
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"il == ReadCommitted || il == Serializable"));
    return u"ALTER SESSION SET ISOLATION_LEVEL = " + GetIsolationLevelString(il);
}

BaseDialect::DataValueFormatter *OracleDialect::MakeDataValueFormatter() const
{
    // Each call makes a new formatter and hands it over to the caller.
    return new OracleDataValueFormatter(*this);
}

std::vector<TString> OracleDialect::FormatDropTable(const TString &table) const
{
    // Oracle refuses to drop a global temporary table while a session still has rows in it;
    // emptying it first releases this session's hold. DROP has to stay last, as Oracle10Dialect
    // appends to the last statement.
    return {u"TRUNCATE TABLE " + table, u"DROP TABLE " + table};
}

std::vector<TString> OracleDialect::FormatInitialSQL(const TString &text) const
{
    // "BEGIN p; END;" goes out whole with its semicolons, while "ALTER SESSION SET x = 1; " is
    // split and its blank rest dropped. An unsplit text is scanned too, so one of only blanks and
    // comments gives no statement.
    const bool split = text.find(u';') != TString::npos && !HoldsBeginWord(text);
    std::vector<TString> statements;
    for (Piece &piece : ScanStatements(text, split)) {
        if (piece.hasContent)
            statements.push_back(std::move(piece.text));
    }
    return statements;
}

TString OracleDialect::FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const
{
    // Oracle sorts nulls as the largest values by default. The direction is passed along because
    // nulls that count as smallest come first when ascending and last when descending.
    return WithNullsSmallest(SQLDialect::FormatOrderBy(alias, expression, direction), direction);
}

// Without a limit the clauses are written out directly. With one, the whole query becomes a
// subquery, the limit becomes a condition on it, and the method calls itself once more without a
// limit.
std::vector<TString> OracleDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units);
    if (!limit.IsLimited()) {
        COR_CHECK(IsClause(selectList));
        TString statement;
        // Without a target the result is a plain SELECT. The rows have to outlast a commit, as
        // creating the table commits by itself.
        if (IsClause(target))
            statement =
                TFormatString(u"CREATE GLOBAL TEMPORARY TABLE %1 ON COMMIT PRESERVE ROWS AS\n").arg(target).str();
        statement += TString(u"SELECT ") + selectList;
        AppendClause(statement, u"\nFROM ", from);
        AppendClause(statement, u"\nWHERE ", where);
        AppendClause(statement, u"\nGROUP BY ", groupBy);
        AppendClause(statement, u"\nHAVING ", having);
        AppendClause(statement, u"\nORDER BY ", orderBy);
        return {statement};
    }

    // Every unit's amount fits 32 bits, also where it is written as a real.
    const int32_t rows = limit.AsInt32();
    constexpr double kNoLimit = SQL::SelectTop::kNoLimit;
    // The ordering goes inside the parentheses because Oracle numbers ROWNUM before it sorts; on
    // the same level the limit would take arbitrary rows and sort those.
    TString inner = u"(" + FormatSelect(selectList, from, where, groupBy, having, orderBy, kNoLimit, ST_RECORDS) + u")";
    TString condition;
    switch (units) {
    case ST_SAMPLE_RECORDS:
        // Another level sorts the rows by a random value, so that the first ones by ROWNUM are a
        // random sample.
        inner = u"(" +
            FormatSelect(u"*", inner.c_str(), nullptr, nullptr, nullptr, u"dbms_random.value()", kNoLimit, ST_RECORDS) +
            u")";
        condition = u"ROWNUM <= " + TString::number(static_cast<long long>(rows));
        break;
    case ST_SAMPLE_PERCENT: {
        // A share with a fraction is written in finer buckets: 12.5 of 100 is 25 of 200.
        int64_t buckets = 100;
        float share = static_cast<float>(top);
        // Doubling both numbers keeps their ratio. A whole share such as 10 stays 10 of 100; a
        // share that does not become whole stops at the first bucket count of 2^30 or more, and
        // the rest of its fraction is cut off.
        while (share != std::trunc(share) && buckets < kMaxSampleBuckets) {
            share *= 2;
            buckets *= 2;
        }
        // SYS_GUID gives each row a new value to hash, so the choice does not depend on the row's
        // data.
        condition = TFormatString(u"ORA_HASH(SYS_GUID(),%1,ROWNUM) < %2")
                        .arg(static_cast<long long>(buckets))
                        .arg(static_cast<long long>(std::trunc(share)))
                        .str();
        break;
    }
    case ST_PERCENT:
        // The inner query stands in the statement twice, once to be counted and once to be read.
        // For 10 percent of 55 rows the bound is 5.5, which lets five rows through.
        condition =
            TFormatString(u"ROWNUM <= (%1 * (%2) / 100)")
                .arg(limit.RealText())
                .arg(FormatSelect(u"COUNT(*)", inner.c_str(), nullptr, nullptr, nullptr, nullptr, kNoLimit, ST_RECORDS))
                .str();
        break;
    default:
        condition = u"ROWNUM <= " + TString::number(static_cast<long long>(rows));
        break;
    }
    // The clauses of the original query are all inside inner, so only the limit remains as WHERE.
    // kNoLimit leads the second call into the branch that writes the statement.
    return FormatSelectInto(
        u"*", columns, inner.c_str(), condition.c_str(), nullptr, nullptr, nullptr, kNoLimit, ST_RECORDS, target);
}

TString OracleDialect::FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const
{
    // The routine is read as a table, which suits the table functions that the connection lists.
    return TFormatString(u"select * from table( %1( %2 ) )").arg(QuoteQualifiedName(procedure)).arg(argumentList).str();
}

TString OracleDialect::FormatStoredProcArgList(const std::vector<std::pair<TString, DataValue>> &arguments) const
{
    return FormatStoredProcArgListImpl(arguments, false);
}

std::vector<TString> OracleDialect::FormatExplainPlan(const TString &query) const
{
    // The id ties the two statements together: the first stores the plan under it and the second
    // reads it back, so they have to run in this order. The ISO locale keeps the id independent of
    // the user's settings.
    const TString id = u"Plan " +
        DateTime::GetLocalTime().Format(
            LookupDateTimeParsingFormatString(DTPF_COMPACT), TLocale::GetISODefaultLocale());
    // The query is appended after the id has been filled in, so a "%1" in its own text is left
    // alone.
    return {TFormatString(u"EXPLAIN PLAN SET STATEMENT_ID = '%1' FOR\n").arg(id).str() + query,
        TFormatString(kPlanTree).arg(id).str()};
}

std::vector<TString> OracleDialect::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool, const std::vector<SQL::ColumnDefinition> &columns) const
{
    COR_CHECK(!columns.empty());
    std::vector<TString> definitions;
    // A column whose definition comes back empty is left out, so no stray comma gets into the
    // list.
    for (const SQL::ColumnDefinition &column : columns) {
        TString definition = FormatColumnDefinition(column);
        if (!definition.empty())
            definitions.push_back(std::move(definition));
    }
    TString statement = TFormatString(u"%1%2 (\n\t%3\n\t)")
                            .arg(temporary ? u"CREATE GLOBAL TEMPORARY TABLE " : u"CREATE TABLE ")
                            .arg(QuoteQualifiedName(table))
                            .arg(JoinString(definitions, TString(u",\n\t")))
                            .str();
    // Without this clause a global temporary table loses its rows at each commit.
    if (temporary)
        statement += u" ON COMMIT PRESERVE ROWS";
    return {statement};
}

TString OracleDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    // OLE DB storage types the column types tell apart.
    constexpr int32_t kTinyInt = 16, kUnsignedTinyInt = 17, kSmallInt = 2, kUnsignedSmallInt = 18, kInteger = 3,
                      kUnsignedInteger = 19, kNarrowString = 129, kOleDate = 7, kDbDate = 133, kTimestamp = 135;
    const int32_t storage = column.oleDbType;
    TString type;
    switch (column.dataType) {
    case DT_INTEGER:
        // The digits cover the largest value of each width: 65535 has five, 4294967295 ten and 255
        // three. Other integers get 19 digits, enough for the signed 64-bit maximum
        // 9223372036854775807.
        if (storage == kSmallInt || storage == kUnsignedSmallInt)
            type = u"NUMBER(5)";
        else if (storage == kInteger || storage == kUnsignedInteger)
            type = u"NUMBER(10)";
        else if (storage == kTinyInt || storage == kUnsignedTinyInt)
            type = u"NUMBER(3)";
        else
            type = u"NUMBER(19)";
        break;
    case DT_STRING:
        // The pieces make up four types: a narrow fixed column of length 10 is CHAR(10), and a
        // wide varying one without a length is NVARCHAR2(255).
        type = TFormatString(u"%1%2(%3)")
                   .arg(storage == kNarrowString ? u"" : u"N")
                   .arg(column.fixedLength ? u"CHAR" : u"VARCHAR2")
                   .arg(static_cast<unsigned long long>(column.length.value_or(kDefaultStringLength)))
                   .str();
        break;
    case DT_DATETIME:
        // Oracle's DATE keeps time only to the second, so a date with time gets TIMESTAMP unless
        // its storage is a mere date.
        type = storage == kDbDate ? u"DATE" : u"TIMESTAMP";
        break;
    case DT_BOOLEAN:
        // Oracle has no boolean column type in the versions these dialects name, so the value is
        // kept as a number.
        type = u"NUMBER(2)";
        break;
    case DT_DATE:
        // The storage type decides here: a date stored in a form that can carry a time gets
        // TIMESTAMP.
        type = storage == kOleDate || storage == kTimestamp ? u"TIMESTAMP" : u"DATE";
        break;
    default:
        // The base writes the complete definition for other types, with the column's name, so
        // nothing is added to it here.
        return SQLDialect::FormatColumnDefinition(column);
    }
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u"" : u" NOT NULL");
}

// The base constructor has already run, so the 10g functions and aggregates are added to those of
// 8i, and SetVersion replaces the version set there.
Oracle10Dialect::Oracle10Dialect()
{
    SetVersion(OracleConstants::sVersion10g);
    AddFunctionTable(Oracle10FunctionTable(), false);
    AddSupportedAggs(Oracle10SupportedAggs());
}

const Oracle10Dialect *Oracle10Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<Oracle10Dialect>(&slot);
}

std::vector<TString> Oracle10Dialect::FormatDropTable(const TString &table) const
{
    std::vector<TString> statements = OracleDialect::FormatDropTable(table);
    // From 10g on, a dropped table goes to the recycle bin; PURGE frees its space at once. It
    // belongs to the DROP, which is the last of the base's statements.
    statements.back() += u" PURGE";
    return statements;
}

Oracle102Dialect::Oracle102Dialect()
{
    // Runs after the constructors of the base classes, so this version is the one that stays.
    SetVersion(OracleConstants::sVersion102);
    AddFunctionTable(Oracle102FunctionTable(), false);
}

const Oracle102Dialect *Oracle102Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<Oracle102Dialect>(&slot);
}

TString Oracle102Dialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    // Only truncation has models of its own from 10.2; the other date functions use the shared
    // tables.
    if (function == Expression::DATETRUNC)
        return TString(Expression::DatePartEntry(kTrunc102Models, part));
    return OracleDialect::FormatDatepart(function, part);
}
