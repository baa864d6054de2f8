#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>

// Which members Descendants keeps around the level it names (MDX's flags, in their order).
enum DescendantsEnum : int32_t {
    DESCENDANTS_SELF = 0,
    DESCENDANTS_AFTER = 1,
    DESCENDANTS_BEFORE = 2,
    DESCENDANTS_BEFORE_AND_AFTER = 3,
    DESCENDANTS_SELF_AND_AFTER = 4,
    DESCENDANTS_SELF_AND_BEFORE = 5,
    DESCENDANTS_SELF_BEFORE_AFTER = 6,
    DESCENDANTS_LEAVES = 7,
};

// The member properties a cube dialect names.
enum MDXMemberProperty : int32_t {
    MDX_PROPERTY_NAME = 0,
    MDX_PROPERTY_UNIQUE_NAME = 2,
    MDX_PROPERTY_CAPTION = 10,
};

// How a member search compares a member's property with the text searched for.
enum MDXMemberSearchType : int32_t {
    MDX_SEARCH_EQUALS = 0,
    MDX_SEARCH_STARTS_WITH = 1,
    MDX_SEARCH_CONTAINS = 2,
    MDX_SEARCH_ENDS_WITH = 3,
};

// A hierarchy of a cube as its server names it: the unique name is the server's own MDX text
// ("[Customer].[Region]"), written into queries as it stands.
class Hierarchy
{
public:
    explicit Hierarchy(TString serverUniqueName) : m_serverUniqueName(std::move(serverUniqueName)) { }

    const TString &GetServerUniqueName() const { return m_serverUniqueName; }

private:
    TString m_serverUniqueName;
};

// A level of a hierarchy: the server's unique name (its own MDX text) and the level's plain name,
// which a dialect quotes itself.
class Level
{
public:
    Level(TString serverUniqueName, TString name)
        : m_serverUniqueName(std::move(serverUniqueName)), m_name(std::move(name))
    { }

    const TString &GetServerUniqueName() const { return m_serverUniqueName; }
    const TString &GetName() const { return m_name; }

private:
    TString m_serverUniqueName;
    TString m_name;
};
