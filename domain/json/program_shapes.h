/*
 * Declares the JSON shapes of a program definition as plain structs whose fields default to empty,
 * zero or false. Each struct has one static mapJson template that calls v.field once per member
 * with its JSON key, so a single list of key–member pairs is walked by whatever visitor V is
 * passed. Because Self is a template parameter, the same list can serve a const or a mutable
 * struct. Lists are std::vector members, optional nested parts are std::unique_ptr members, and
 * TZQXModel_Program is the outermost shape holding the others. AreaItemPropertyValidator::Clone is
 * the only member function besides the mapJson templates.
 */
#pragma once

// The program definition: the service's program document and the program parts kept as JSON
// text in the program entity (permissions, value lists, funding sources, reports, logos, lookup
// tables, ...).

#include "domain/json/expression_shapes.h"
#include "domain/json/json_mapping.h"
#include "domain/json/measure_shapes.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vorn::shapes {

// Owns its expression through a unique_ptr, so the struct can be moved but not copied; Clone is
// the way to duplicate one.
struct AreaItemPropertyValidator {
    bool validateOnExisting = false;
    bool validateOnRecommended = false;
    std::unique_ptr<Expression> validator;

    // nullptr for nullptr; otherwise a new validator with both flags copied and the expression
    // deep-copied when the source has one.
    static std::unique_ptr<AreaItemPropertyValidator> Clone(const AreaItemPropertyValidator* source);

    // The key strings match the member names exactly; renaming a member without its key changes
    // nothing in the JSON, but renaming the key changes which documents map.
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("validateOnExisting", self.validateOnExisting);
        v.field("validateOnRecommended", self.validateOnRecommended);
        v.field("validator", self.validator);
    }
};

// One property of an area-item type, named by typeName and propertyName, with an optional
// validator.
struct TZQXModel_ProgramAreaItemProperty {
    QString typeName;
    QString propertyName;
    // Because this member is a unique_ptr, this struct and every struct holding it in a vector,
    // such as TZQXModel_ProgramPermissions, can only be moved, not copied.
    std::unique_ptr<AreaItemPropertyValidator> validator;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("typeName", self.typeName);
        v.field("propertyName", self.propertyName);
        v.field("validator", self.validator);
    }
};

// What a program permits: module names, area-item type names and per-property entries, each kept
// as a list in the order mapped.
struct TZQXModel_ProgramPermissions {
    QStringList moduleNames;
    QStringList areaItemTypes;
    std::vector<TZQXModel_ProgramAreaItemProperty> areaItemProperties;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("moduleNames", self.moduleNames);
        v.field("areaItemTypes", self.areaItemTypes);
        v.field("areaItemProperties", self.areaItemProperties);
    }
};

// The values of one value-list type; unlike most shapes here, both keys start with a capital
// letter, and JSON keys are compared with case.
struct TZQXModel_ValueListValue {
    QString ValueListTypeName;
    QStringList Values;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("ValueListTypeName", self.ValueListTypeName);
        v.field("Values", self.Values);
    }
};

// Wraps the list in an object under the key "items" rather than mapping a bare array; the
// manual-entry overrides, class identifiers and logos are wrapped the same way.
struct TZQXModel_ValueListValues {
    std::vector<TZQXModel_ValueListValue> items;

    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("items", self.items); }
};

// Whether manual entries are allowed for one value-list type.
struct TZQXModel_ValueListOverrideManualEntry {
    QString ValueListTypeName;
    // Defaults to false; nothing here rejects two entries with the same ValueListTypeName, so
    // which one counts is up to whoever reads the list.
    bool value = false;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("ValueListTypeName", self.ValueListTypeName);
        v.field("value", self.value);
    }
};

struct TZQXModel_ValueListOverrideManualEntries {
    std::vector<TZQXModel_ValueListOverrideManualEntry> items;

    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("items", self.items); }
};

// "materialTaxPercentage" is text while "installationTaxPercentage" is a number, as the service sends them.
struct TZQXModel_FundingSourceCost {
    QString id;
    QString catalogItemID;
    QString productCode;
    // Prices, maxima and quantities default to 0, and the two tax percentages keep the different
    // member types noted above, so any conversion between them happens after mapping.
    double materialPrice = 0;
    QString materialTaxPercentage;
    double installationPrice = 0;
    double installationTaxPercentage = 0;
    QString measureCode;
    QString measureTypeCode;
    QString subProgramCode;
    QString measureReportGroup;
    double measureMaxPrice = 0;
    double measureMaxCost = 0;
    QString measureMaxCostUnit;
    double measureMaxCostUnitQty = 0;
    // measurePriority is the only flag of a cost line and defaults to false.
    bool measurePriority = false;
    // BudgetTypeID keeps a capitalised key among camel-case ones; its key string must be spelled
    // the same way.
    QString BudgetTypeID;
    QString measureClassification;
    QString measureReimbursementCode;
    QString measureUtilityRebate;
    QString measurePreCondition;
    QString measurePostCondition;
    // Deemed savings value and units are both text, so any numeric use needs its own conversion.
    QString measureDeemedSavingsValue;
    QString measureDeemedSavingsUnits;
    // Both expressions are optional and owned; they make cost lines, funding sources and
    // TZQXModel_TFundingSources move-only.
    std::unique_ptr<Expression> incentive;
    std::unique_ptr<Expression> applicability;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("catalogItemID", self.catalogItemID);
        v.field("productCode", self.productCode);
        v.field("materialPrice", self.materialPrice);
        v.field("materialTaxPercentage", self.materialTaxPercentage);
        v.field("installationPrice", self.installationPrice);
        v.field("installationTaxPercentage", self.installationTaxPercentage);
        v.field("measureCode", self.measureCode);
        v.field("measureTypeCode", self.measureTypeCode);
        v.field("subProgramCode", self.subProgramCode);
        v.field("measureReportGroup", self.measureReportGroup);
        v.field("measureMaxPrice", self.measureMaxPrice);
        v.field("measureMaxCost", self.measureMaxCost);
        v.field("measureMaxCostUnit", self.measureMaxCostUnit);
        v.field("measureMaxCostUnitQty", self.measureMaxCostUnitQty);
        v.field("measurePriority", self.measurePriority);
        v.field("BudgetTypeID", self.BudgetTypeID);
        v.field("measureClassification", self.measureClassification);
        v.field("measureReimbursementCode", self.measureReimbursementCode);
        v.field("measureUtilityRebate", self.measureUtilityRebate);
        v.field("measurePreCondition", self.measurePreCondition);
        v.field("measurePostCondition", self.measurePostCondition);
        v.field("measureDeemedSavingsValue", self.measureDeemedSavingsValue);
        v.field("measureDeemedSavingsUnits", self.measureDeemedSavingsUnits);
        v.field("incentive", self.incentive);
        v.field("applicability", self.applicability);
    }
};

// A named funding source and its cost lines, in the order the JSON lists them.
struct TZQXModel_FundingSource {
    QString id;
    QString name;
    std::vector<TZQXModel_FundingSourceCost> costItems;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("name", self.name);
        v.field("costItems", self.costItems);
    }
};

// The key "fundingSources" appears twice on the path: in a program document the first cost line
// sits at fundingSources.fundingSources[0].costItems[0].
struct TZQXModel_TFundingSources {
    std::vector<TZQXModel_FundingSource> fundingSources;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("fundingSources", self.fundingSources);
    }
};

// One report: an id, a title and its content as text.
struct TZQXModel_ProgramReport {
    QString id;
    QString title;
    QString content;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("title", self.title);
        v.field("content", self.content);
    }
};

struct TZQXModel_ProgramReports {
    std::vector<TZQXModel_ProgramReport> reports;

    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("reports", self.reports); }
};

// A list of class identifier strings under "items".
struct TZQXModel_ClassIdentifiers {
    QStringList items;

    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("items", self.items); }
};

// A document the program offers for signing; isRequired defaults to false.
struct TZQXModel_SignableDocument {
    QString id;
    QString title;
    QString docType;
    QString content;
    bool isRequired = false;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("title", self.title);
        v.field("docType", self.docType);
        v.field("content", self.content);
        v.field("isRequired", self.isRequired);
    }
};

struct TZQXModel_SignableDocuments {
    std::vector<TZQXModel_SignableDocument> documents;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("documents", self.documents);
    }
};

// Pairs a utility name with a logo file name; only the name is kept here, not a path.
struct JSONProgramLogo {
    QString utilityName;
    QString logoFilename;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("utilityName", self.utilityName);
        v.field("logoFilename", self.logoFilename);
    }
};

struct JSONProgramLogos {
    std::vector<JSONProgramLogo> items;

    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("items", self.items); }
};

// One row of a simple lookup table, mapping a key to a value, both text.
struct JSONProgramLookupTableSimpleItem {
    QString key;
    QString value;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("key", self.key);
        v.field("value", self.value);
    }
};

// A named table of key/value rows; nothing here rejects a duplicate key, so a lookup must decide
// which row wins.
struct JSONProgramLookupTableSimple {
    QString name;
    std::vector<JSONProgramLookupTableSimpleItem> items;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("name", self.name);
        v.field("items", self.items);
    }
};

// One row keyed by two texts, keyPrimary and keySecondary, for tables that need a pair of keys to
// find a value.
struct JSONProgramLookupTableDualItem {
    QString keyPrimary;
    QString keySecondary;
    QString value;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("keyPrimary", self.keyPrimary);
        v.field("keySecondary", self.keySecondary);
        v.field("value", self.value);
    }
};

struct JSONProgramLookupTableDual {
    QString name;
    std::vector<JSONProgramLookupTableDualItem> items;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("name", self.name);
        v.field("items", self.items);
    }
};

// Simple and dual tables are kept in separate lists under separate keys, so a lookup by table name
// has to know which kind to search.
struct JSONProgramLookupTables {
    std::vector<JSONProgramLookupTableSimple> simpleTables;
    std::vector<JSONProgramLookupTableDual> dualTables;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("simpleTables", self.simpleTables);
        v.field("dualTables", self.dualTables);
    }
};

// One audit program as the service delivers it. "ProgramLookupTables" carries a
// JSONProgramLookupTables document as text.
struct TZQXModel_Program {
    QString title;
    QString description;
    // Nested parts are unique_ptr members and start null, so each must be tested before use.
    std::unique_ptr<TZQXModel_ProgramPermissions> permissions;
    std::unique_ptr<TZQXModel_ValueListValues> valueListValues;
    std::unique_ptr<TZQXModel_ValueListOverrideManualEntries> valueListOverrideManualEntries;
    std::unique_ptr<TMeasures> measures;
    // The program-level flags all default to false.
    bool isMultiFamily = false;
    std::unique_ptr<TZQXModel_TFundingSources> fundingSources;
    std::unique_ptr<TZQXModel_ProgramReports> reports;
    std::unique_ptr<TZQXModel_ClassIdentifiers> classIdentifiers;
    std::unique_ptr<TZQXModel_SignableDocuments> signableDocuments;
    bool useFundingSourceFilteringForExistingItems = false;
    bool IsMultiInstallerMode = false;
    bool UsesRecommendations = false;
    // These settings are plain text and are mapped without being parsed.
    QString AllowedActionList;
    QString ProgramOptions;
    QString EnergySavingParameters;
    QString BuildingInfoClassIDForNewFiles;
    // Five numbered slots for building info and five for client info below, each mapped under its
    // own key; nothing here joins them.
    QString SExpressionsBuildingInfoForNewFiles1;
    QString SExpressionsBuildingInfoForNewFiles2;
    QString SExpressionsBuildingInfoForNewFiles3;
    QString SExpressionsBuildingInfoForNewFiles4;
    QString SExpressionsBuildingInfoForNewFiles5;
    QString ClientInfoClassIDForNewFiles;
    QString SExpressionsClientInfoForNewFiles1;
    QString SExpressionsClientInfoForNewFiles2;
    QString SExpressionsClientInfoForNewFiles3;
    QString SExpressionsClientInfoForNewFiles4;
    QString SExpressionsClientInfoForNewFiles5;
    QString FilterColumn;
    // Fixed tax rates as numbers, beside the text expressions that follow; both are mapped, and
    // which one applies is not decided here.
    double TaxInstallation = 0;
    double TaxMaterial = 0;
    QString TaxInstallationExpression;
    QString TaxMaterialExpression;
    QString BuildingInfoFlags;
    // Mapped as a plain string, so reading the tables takes a second parse of this text into
    // JSONProgramLookupTables.
    QString ProgramLookupTables;
    bool IsHideOperatingScheduleFunctionality = false;
    // Logos and the script collections are optional like the nested parts above; the four
    // JSONProgramExpressions members share one type but map under separate keys.
    std::unique_ptr<JSONProgramLogos> Logos;
    std::unique_ptr<JSONAuditScripts> AuditScriptItems;
    std::unique_ptr<JSONProgramExpressions> ClientInfoScripts;
    std::unique_ptr<JSONProgramExpressions> BuildingInfoScripts;
    std::unique_ptr<JSONProgramExpressions> AreaItemScripts;
    std::unique_ptr<JSONProgramExpressions> ProjectInfoScripts;

    // Maps all 43 members, in declaration order, each under one key; keys switch from camel case
    // to capitalised names at IsMultiInstallerMode and must keep that spelling.
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("title", self.title);
        v.field("description", self.description);
        v.field("permissions", self.permissions);
        v.field("valueListValues", self.valueListValues);
        v.field("valueListOverrideManualEntries", self.valueListOverrideManualEntries);
        v.field("measures", self.measures);
        v.field("isMultiFamily", self.isMultiFamily);
        v.field("fundingSources", self.fundingSources);
        v.field("reports", self.reports);
        v.field("classIdentifiers", self.classIdentifiers);
        v.field("signableDocuments", self.signableDocuments);
        v.field("useFundingSourceFilteringForExistingItems", self.useFundingSourceFilteringForExistingItems);
        v.field("IsMultiInstallerMode", self.IsMultiInstallerMode);
        v.field("UsesRecommendations", self.UsesRecommendations);
        v.field("AllowedActionList", self.AllowedActionList);
        v.field("ProgramOptions", self.ProgramOptions);
        v.field("EnergySavingParameters", self.EnergySavingParameters);
        v.field("BuildingInfoClassIDForNewFiles", self.BuildingInfoClassIDForNewFiles);
        v.field("SExpressionsBuildingInfoForNewFiles1", self.SExpressionsBuildingInfoForNewFiles1);
        v.field("SExpressionsBuildingInfoForNewFiles2", self.SExpressionsBuildingInfoForNewFiles2);
        v.field("SExpressionsBuildingInfoForNewFiles3", self.SExpressionsBuildingInfoForNewFiles3);
        v.field("SExpressionsBuildingInfoForNewFiles4", self.SExpressionsBuildingInfoForNewFiles4);
        v.field("SExpressionsBuildingInfoForNewFiles5", self.SExpressionsBuildingInfoForNewFiles5);
        v.field("ClientInfoClassIDForNewFiles", self.ClientInfoClassIDForNewFiles);
        v.field("SExpressionsClientInfoForNewFiles1", self.SExpressionsClientInfoForNewFiles1);
        v.field("SExpressionsClientInfoForNewFiles2", self.SExpressionsClientInfoForNewFiles2);
        v.field("SExpressionsClientInfoForNewFiles3", self.SExpressionsClientInfoForNewFiles3);
        v.field("SExpressionsClientInfoForNewFiles4", self.SExpressionsClientInfoForNewFiles4);
        v.field("SExpressionsClientInfoForNewFiles5", self.SExpressionsClientInfoForNewFiles5);
        v.field("FilterColumn", self.FilterColumn);
        v.field("TaxInstallation", self.TaxInstallation);
        v.field("TaxMaterial", self.TaxMaterial);
        v.field("TaxInstallationExpression", self.TaxInstallationExpression);
        v.field("TaxMaterialExpression", self.TaxMaterialExpression);
        v.field("BuildingInfoFlags", self.BuildingInfoFlags);
        v.field("ProgramLookupTables", self.ProgramLookupTables);
        v.field("IsHideOperatingScheduleFunctionality", self.IsHideOperatingScheduleFunctionality);
        v.field("Logos", self.Logos);
        v.field("AuditScriptItems", self.AuditScriptItems);
        v.field("ClientInfoScripts", self.ClientInfoScripts);
        v.field("BuildingInfoScripts", self.BuildingInfoScripts);
        v.field("AreaItemScripts", self.AreaItemScripts);
        v.field("ProjectInfoScripts", self.ProjectInfoScripts);
    }
};
} // namespace vorn::shapes
