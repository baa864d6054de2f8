#pragma once

// Templates that the function tables of Hive and of the servers speaking its SQL (Impala, Presto)
// share word for word.
namespace HiveFamilyTexts {

// The x of the centre of the hexagonal bin that holds the point (%1, %2).
inline constexpr const char16_t *kHexbinX =
    u"(((CASE WHEN (ABS((%2) - (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)))) + SQRT(3.0) * "
    u"((ABS((%1) - (CAST( ( (%1) / 3.0 ) AS DECIMAL(18, 0) ) * 3.0))) - 1.0) > 0.0 THEN 1.5 ELSE 0.0 END) - "
    u"(CASE WHEN ((%1) - (CAST( ( (%1) / 3.0 ) AS DECIMAL(18, 0) ) * 3.0) < 0.0) AND ((CASE WHEN (ABS((%2) - "
    u"(CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - (CAST( ( (%1) / "
    u"3.0 ) AS DECIMAL(18, 0) ) * 3.0))) - 1.0) > 0.0 THEN 1.5 ELSE 0.0 END) > 0.0) THEN 3.0 ELSE 0.0 END)) + "
    u"(CAST( ( (%1) / 3.0 ) AS DECIMAL(18, 0) ) * 3.0))";

// Its y as a decimal of 3 places (Hive rounds the double instead).
inline constexpr const char16_t *kHexbinYAsDecimal =
    u"CAST( (((CASE WHEN (ABS((%2) - (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)))) + SQRT(3.0) * "
    u"((ABS((%1) - (CAST( ( (%1) / 3.0 ) AS DECIMAL(18, 0) ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) / 2.0 ELSE 0.0 "
    u"END) - (CASE WHEN ((%2) - (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)) < 0.0) AND ((CASE "
    u"WHEN (ABS((%2) - (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - "
    u"(CAST( ( (%1) / 3.0 ) AS DECIMAL(18, 0) ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) / 2.0 ELSE 0.0 END) > 0.0) "
    u"THEN SQRT(3.0) ELSE 0.0 END)) + (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0))) AS "
    u"DECIMAL(18,3) )";

// A power that is NULL where the real result would be complex.
inline constexpr const char16_t *kPowerOfReals =
    u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POW(%1,%2) END)";

// The greater and the lesser of two values, NULL when either is.
inline constexpr const char16_t *kGreaterOfTwo =
    u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %2\n\tELSE %1 END)";
inline constexpr const char16_t *kLesserOfTwo =
    u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %2\n\tELSE %1 END)";

// The logarithms, NULL outside their domain.
inline constexpr const char16_t *kNaturalLog = u"CASE WHEN %1 <= 0 THEN NULL ELSE LN(%1) END";
inline constexpr const char16_t *kDecimalLog = u"CASE WHEN %1 <= 0 THEN NULL ELSE LOG10(%1) END";

// The single-row value of a population aggregate of one argument.
inline constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";

} // namespace HiveFamilyTexts
