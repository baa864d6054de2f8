#pragma once

#include "platform/cordata/SQLRelation.h"

class Database_VariablesCollection_DataModel;

// Copies a relation tree; a derived cloner overrides the visits of the relations it rewrites and
// sets their copies with SetResult. A join's children are cloned through the same cloner.
class RelationCloner : public SQLRelationVisitor
{
public:
    ~RelationCloner() override = default;
    void VisitSQLJoinRelation(const SQLJoinRelation &relation) override;
    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override;
    void VisitSQLTableRelation(const SQLTableRelation &relation) override;

    // The copy of the relation (null for a null relation).
    RefCntPtr<SQLRelation> Clone(const RefCntPtr<SQLRelation> &relation);

protected:
    void SetResult(RefCntPtr<SQLRelation> result) { m_result = std::move(result); }
    // The subquery over a copy of its relation made by this cloner.
    RefCntPtr<SQLSubquery> CloneSubquery(const SQLSubquery &subquery);

private:
    RefCntPtr<SQLRelation> m_result;
};

// Copies a relation with every table and query of it read through the one connection named.
class ConnectionRelationCloner : public RelationCloner
{
public:
    static RefCntPtr<SQLRelation> Clone(const TString &connectionName, const RefCntPtr<SQLRelation> &relation);

    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override;
    void VisitSQLTableRelation(const SQLTableRelation &relation) override;

private:
    explicit ConnectionRelationCloner(TString connectionName) : m_connectionName(std::move(connectionName)) { }
    // The attributes with their connection attribute, where they have one, naming the connection.
    AttributeMap Rehomed(const AttributeMap &attributes) const;

    TString m_connectionName;
};

// Copies a relation so that its tables of one name carry the connection's database variables
// (their text in DataConnectionAttrs::attrDatabaseVariables): two relations read with other
// variables are not the same relation.
class DBVariableRelationCloner : public RelationCloner
{
public:
    static RefCntPtr<SQLRelation> Clone(const TString &relationName,
        const Database_VariablesCollection_DataModel &variables, const RefCntPtr<SQLRelation> &relation);

    void VisitSQLTableRelation(const SQLTableRelation &relation) override;

private:
    DBVariableRelationCloner(TString relationName, TString variablesText)
        : m_relationName(std::move(relationName)), m_variablesText(std::move(variablesText))
    { }

    TString m_relationName;
    TString m_variablesText;
};
