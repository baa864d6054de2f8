#pragma once

#include "connectors/mysql/MySQLBaseDialect.h"

// Each MySQL-compatible connector's own dialect class: its base's SQL under the connector's class
// name, with an instance of its own (the bases' Singleton keeps the first caller's name). The MySQL
// connection takes MySQL4Dialect up to server 4.1, MySQL41Dialect above it, and
// MySQL41UnicodeDriverDialect behind a 5.1 or later driver; the other connectors have one each.
class MySQL4Dialect : public MySQLBase4Dialect
{
public:
    MySQL4Dialect();
    ~MySQL4Dialect() override;
    static const MySQL4Dialect *Singleton();
};

class MySQL41Dialect : public MySQLBase41Dialect
{
public:
    MySQL41Dialect();
    ~MySQL41Dialect() override;
    static const MySQL41Dialect *Singleton();
};

class MySQL41UnicodeDriverDialect : public MySQLBase41UnicodeDriverDialect
{
public:
    MySQL41UnicodeDriverDialect();
    ~MySQL41UnicodeDriverDialect() override;
    static const MySQL41UnicodeDriverDialect *Singleton();
};

class AuroraDialect : public MySQLBase41UnicodeDriverDialect
{
public:
    AuroraDialect();
    ~AuroraDialect() override;
    static const AuroraDialect *Singleton();
};

class GoogleCloudSQLDialect : public MySQLBase41UnicodeDriverDialect
{
public:
    GoogleCloudSQLDialect();
    ~GoogleCloudSQLDialect() override;
    static const GoogleCloudSQLDialect *Singleton();
};

class MariaDBDialect : public MySQLBase41UnicodeDriverDialect
{
public:
    MariaDBDialect();
    ~MariaDBDialect() override;
    static const MariaDBDialect *Singleton();
};

class MemSQLDialect : public MySQLBase41UnicodeDriverDialect
{
public:
    MemSQLDialect();
    ~MemSQLDialect() override;
    static const MemSQLDialect *Singleton();
};
