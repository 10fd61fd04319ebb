/*
 * Declares the measure shapes as plain structs, each of which describes its JSON form only through
 * a static mapJson that names every field with its JSON member name. The same mapJson serves
 * writing and reading: toJsonValue passes a const object with an ObjectWriter, and readJsonObject
 * passes a fresh object with an ObjectReader, so the listed order is both the output member order
 * and the order in which members are looked up. Nesting runs from TMeasures through Measure to
 * transformations, actions, area targets, control targets and filters. unique_ptr members are
 * optional objects written as null when empty, and vector members are arrays of objects.
 */
#pragma once

// The measures of a program with their transformations, filters, targets and incentives.
// Member order is the JSON member order; where a field's name differs from its JSON name the
// mapping lists the JSON name ("areaItemType" for classIdentifier, "to" for _to, ...).

#include "domain/json/expression_shapes.h"
#include "domain/json/json_mapping.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vorn::shapes {

// One time entry of an area target. date is a QDateTime, so it is written as ISO 8601 UTC text, an
// invalid date is written as kZeroDateText, and either an empty string or kZeroDateText reads back
// as an invalid date.
struct JSONModel_TimeRecord {
    QString id;
    QString userID;
    // Both durations are doubles, so any JSON number, including a fraction, is accepted as it is.
    double duration = 0;
    double durationMinutes = 0;
    QDateTime date;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("userID", self.userID);
        v.field("duration", self.duration);
        v.field("durationMinutes", self.durationMinutes);
        v.field("date", self.date);
    }
};

// A from/to pair of a filter property, both kept as text; the field _to maps to the JSON member
// "to".
struct FilterPropertyItemRange {
    QString from;
    QString _to;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("from", self.from);
        v.field("to", self._to);
    }
};

// One property test of a filter. Every element of regexes must be a string. ranges is an array of
// objects in which null elements are dropped on reading, so the JSON array [null, {"from": "1"}]
// yields one range.
struct FilterPropertyItem {
    QString matchOperator;
    bool invert = false;
    QString name;
    QString _type;
    QStringList regexes;
    std::vector<FilterPropertyItemRange> ranges;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("matchOperator", self.matchOperator);
        v.field("invert", self.invert);
        v.field("name", self.name);
        // _type is written and read under the JSON member name "type".
        v.field("type", self._type);
        v.field("regexes", self.regexes);
        v.field("ranges", self.ranges);
    }
};

struct FilterPropertiesV1 {
    QString combineOperator;
    std::vector<FilterPropertyItem> items;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("combineOperator", self.combineOperator);
        // Reading replaces items only when the member is an array; an absent or null member leaves
        // the vector empty, and any other kind throws.
        v.field("items", self.items);
    }
};

struct Filter {
    QString classIdentifier;
    QString filterMode;
    QString filterHash;
    QString transformationID;
    std::unique_ptr<FilterPropertiesV1> propertiesV1;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        // classIdentifier travels under the JSON name "areaItemType"; because undeclared members
        // are ignored, a document that spells it "classIdentifier" leaves the field empty.
        v.field("areaItemType", self.classIdentifier);
        v.field("filterMode", self.filterMode);
        v.field("filterHash", self.filterHash);
        v.field("transformationID", self.transformationID);
        // propertiesV1 stays nullptr when the member is absent or null, and is written as null
        // when it holds no object.
        v.field("propertiesV1", self.propertiesV1);
    }
};

struct ControlTarget {
    double controlSavingsPercentage = 0;
    QString areaCompareID;
    // The control target's optional filter uses the same Filter shape as a transformation's
    // filter, with the same member names.
    std::unique_ptr<Filter> filter;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("controlSavingsPercentage", self.controlSavingsPercentage);
        v.field("areaCompareID", self.areaCompareID);
        v.field("filter", self.filter);
    }
};

struct AreaTarget {
    QString areaCompareID;
    // count and availableIndicator are qint32, so reading rejects a fractional or out-of-range
    // number such as 2.5 or 3000000000, while 4.0 is accepted as 4.
    qint32 count = 0;
    bool usedInProposal = false;
    std::vector<ControlTarget> controlTargets;
    qint32 availableIndicator = 0;
    QString inspectionState;
    // The inspection, monitor inspection and installation dates are QString fields. They pass
    // through as plain text, without the ISO 8601 conversion or the kZeroDateText rule that
    // QDateTime fields get.
    QString inspectionDate;
    QString monitorInspectionState;
    QString monitorInspectionDate;
    QString installationDateTime;
    bool isOperatingScheduleChanged = false;
    double newOperatingSchedule = 0;
    double newOperatingScheduleInPeak = 0;
    // A null element of the timeRecords array is skipped, so the vector can be shorter than the
    // JSON array while error paths still use the JSON index, ending for example in
    // "timeRecords[3].date".
    std::vector<JSONModel_TimeRecord> timeRecords;
    bool isDeleted = false;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("areaCompareID", self.areaCompareID);
        v.field("count", self.count);
        v.field("usedInProposal", self.usedInProposal);
        v.field("controlTargets", self.controlTargets);
        v.field("availableIndicator", self.availableIndicator);
        v.field("inspectionState", self.inspectionState);
        v.field("inspectionDate", self.inspectionDate);
        v.field("monitorInspectionState", self.monitorInspectionState);
        v.field("monitorInspectionDate", self.monitorInspectionDate);
        v.field("installationDateTime", self.installationDateTime);
        v.field("isOperatingScheduleChanged", self.isOperatingScheduleChanged);
        v.field("newOperatingSchedule", self.newOperatingSchedule);
        v.field("newOperatingScheduleInPeak", self.newOperatingScheduleInPeak);
        v.field("timeRecords", self.timeRecords);
        v.field("isDeleted", self.isDeleted);
    }
};

struct TransformationActionV1 {
    // jsonObject is a QString, so the text it holds is written as a JSON string rather than a
    // nested object, and reading requires a string.
    QString jsonObject;
    bool isControl = false;
    bool isNetworkControl = false;
    QString networkControlLocation;
    qint32 networkControlCount = 0;
    double unitInstallationCost = 0;
    double unitItemCost = 0;
    double unitInstallationPrice = 0;
    double unitItemPrice = 0;
    double unitMaintenanceItemCost = 0;
    double unitMaintenanceLaborCost = 0;
    double unitMaintenanceOtherCost = 0;
    double unitMaterialTax = 0;
    double unitInstallationTax = 0;
    // incentive is an optional Expression mapped through Expression's own mapJson; it is written
    // as null when empty and stays nullptr when the member is absent or null.
    std::unique_ptr<Expression> incentive;
    QString selectedFundingSourceName;
    double estimatedUnitLifetimeYears = 0;
    QString note;
    // Each target is read with its own nested control targets and time records; any error inside
    // one of them reports the full indexed path down to the failing member.
    std::vector<AreaTarget> targets;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("jsonObject", self.jsonObject);
        v.field("isControl", self.isControl);
        v.field("isNetworkControl", self.isNetworkControl);
        v.field("networkControlLocation", self.networkControlLocation);
        v.field("networkControlCount", self.networkControlCount);
        v.field("unitInstallationCost", self.unitInstallationCost);
        v.field("unitItemCost", self.unitItemCost);
        v.field("unitInstallationPrice", self.unitInstallationPrice);
        v.field("unitItemPrice", self.unitItemPrice);
        v.field("unitMaintenanceItemCost", self.unitMaintenanceItemCost);
        v.field("unitMaintenanceLaborCost", self.unitMaintenanceLaborCost);
        v.field("unitMaintenanceOtherCost", self.unitMaintenanceOtherCost);
        v.field("unitMaterialTax", self.unitMaterialTax);
        v.field("unitInstallationTax", self.unitInstallationTax);
        v.field("incentive", self.incentive);
        v.field("selectedFundingSourceName", self.selectedFundingSourceName);
        v.field("estimatedUnitLifetimeYears", self.estimatedUnitLifetimeYears);
        v.field("note", self.note);
        v.field("targets", self.targets);
    }
};

struct TransformationV1 {
    QString id;
    QString operation;
    // filter and actionV1 are independent optional objects; either can be null in JSON and then
    // stays nullptr on reading.
    std::unique_ptr<Filter> filter;
    std::unique_ptr<TransformationActionV1> actionV1;
    double optionalDeinstallationCost = 0;
    QString userID;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("operation", self.operation);
        v.field("filter", self.filter);
        v.field("actionV1", self.actionV1);
        v.field("optionalDeinstallationCost", self.optionalDeinstallationCost);
        v.field("userID", self.userID);
    }
};

// Held by Measure through unique_ptr, like MeasureScopeHandling, so a measure read without this
// member has no handling object at all, rather than one whose flags are false.
struct MeasureAreaItemClassHandling {
    bool allowAreaItems = false;
    bool allowControls = false;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("allowAreaItems", self.allowAreaItems);
        v.field("allowControls", self.allowControls);
    }
};

struct MeasureScopeHandling {
    bool allowExistingItems = false;
    bool allowItemsFromMultipleMeasures = false;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("allowExistingItems", self.allowExistingItems);
        v.field("allowItemsFromMultipleMeasures", self.allowItemsFromMultipleMeasures);
    }
};

// Carries a fixed amount as a double. CalculatedIncentive has the same members except that it
// carries amountExpression, under its own JSON name, in place of amount.
struct ManualIncentive {
    QString id;
    QString title;
    QString comment;
    double amount = 0;
    bool lockKeyAspects = false;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("title", self.title);
        v.field("comment", self.comment);
        v.field("amount", self.amount);
        v.field("lockKeyAspects", self.lockKeyAspects);
    }
};

struct CalculatedIncentive {
    QString id;
    QString title;
    QString comment;
    std::unique_ptr<Expression> amountExpression;
    bool lockKeyAspects = false;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("title", self.title);
        v.field("comment", self.comment);
        // amountExpression is optional; a null or absent member leaves it nullptr rather than a
        // zero amount.
        v.field("amountExpression", self.amountExpression);
        v.field("lockKeyAspects", self.lockKeyAspects);
    }
};

struct AutomaticAreaItemAccessory {
    QString id;
    qint32 count = 0;
    QString jsonObject;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        // count is read with the 32-bit integer check, so a fractional count in JSON throws.
        v.field("count", self.count);
        v.field("jsonObject", self.jsonObject);
    }
};

struct AutomaticAreaItemReplacement {
    QString id;
    std::unique_ptr<Expression> choiceConditionParseTree;
    QString jsonObject;
    std::vector<AutomaticAreaItemAccessory> accessories;
    double unitInstallationCost = 0;
    double unitItemCost = 0;
    std::unique_ptr<Expression> incentive;
    double estimatedUnitLifetimeYears = 0;
    // arrayIndex is written and read like any other qint32 member; the mapping does not tie it to
    // the element's position in automaticAreaItems, and the two can differ after null elements are
    // skipped on reading.
    qint32 arrayIndex = 0;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("choiceConditionParseTree", self.choiceConditionParseTree);
        v.field("jsonObject", self.jsonObject);
        v.field("accessories", self.accessories);
        v.field("unitInstallationCost", self.unitInstallationCost);
        v.field("unitItemCost", self.unitItemCost);
        v.field("incentive", self.incentive);
        v.field("estimatedUnitLifetimeYears", self.estimatedUnitLifetimeYears);
        v.field("arrayIndex", self.arrayIndex);
    }
};

struct Measure {
    QString id;
    QString templateMeasureID;
    QString collectorMeasureID;
    QString programID;
    QString title;
    QString description;
    QString preCondition;
    QString postCondition;
    QString uniqueMeasureCode;
    QString userRemark;
    QString measureType;
    // The parse trees are optional Expression objects beside the condition texts preCondition and
    // postCondition; the mapping reads and writes both forms independently and does not derive one
    // from the other.
    std::unique_ptr<Expression> preConditionParseTree;
    std::unique_ptr<Expression> postConditionParseTree;
    QString preConditionScope;
    QString postConditionScope;
    // Both handling objects are optional; they are written as null when empty.
    std::unique_ptr<MeasureAreaItemClassHandling> areaItemClassHandling;
    std::unique_ptr<MeasureScopeHandling> scopeHandling;
    QString controlPlacement;
    bool isSingleAreaMeasure = false;
    QString singleAreaID;
    bool lockMeasureKeyAspects = false;
    QStringList scopeMeasureIDs;
    std::vector<TransformationV1> transformations;
    std::vector<ManualIncentive> manualIncentives;
    std::vector<CalculatedIncentive> calculatedIncentives;
    double lifeTimeInYears = 0;
    std::vector<AutomaticAreaItemReplacement> automaticAreaItems;
    QString usage;
    std::vector<Expression> preConditionDataRequirements;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("templateMeasureID", self.templateMeasureID);
        v.field("collectorMeasureID", self.collectorMeasureID);
        v.field("programID", self.programID);
        v.field("title", self.title);
        v.field("description", self.description);
        v.field("preCondition", self.preCondition);
        v.field("postCondition", self.postCondition);
        v.field("uniqueMeasureCode", self.uniqueMeasureCode);
        v.field("userRemark", self.userRemark);
        v.field("measureType", self.measureType);
        v.field("preConditionParseTree", self.preConditionParseTree);
        v.field("postConditionParseTree", self.postConditionParseTree);
        v.field("preConditionScope", self.preConditionScope);
        v.field("postConditionScope", self.postConditionScope);
        v.field("areaItemClassHandling", self.areaItemClassHandling);
        v.field("scopeHandling", self.scopeHandling);
        v.field("controlPlacement", self.controlPlacement);
        v.field("isSingleAreaMeasure", self.isSingleAreaMeasure);
        v.field("singleAreaID", self.singleAreaID);
        v.field("lockMeasureKeyAspects", self.lockMeasureKeyAspects);
        // The field scopeMeasureIDs is mapped to the singular JSON name "scopeMeasureID", so a
        // member spelled "scopeMeasureIDs" is ignored on reading. Every element of the list must
        // be a string.
        v.field("scopeMeasureID", self.scopeMeasureIDs);
        v.field("transformations", self.transformations);
        v.field("manualIncentives", self.manualIncentives);
        v.field("calculatedIncentives", self.calculatedIncentives);
        v.field("lifeTimeInYears", self.lifeTimeInYears);
        v.field("automaticAreaItems", self.automaticAreaItems);
        v.field("usage", self.usage);
        // preConditionDataRequirements holds Expression objects by value, so each non-null array
        // element is read into a default-constructed Expression.
        v.field("preConditionDataRequirements", self.preConditionDataRequirements);
    }
};

// Top-level wrapper: the document {"items": [...]} reads into the list of measures, an absent or
// null "items" leaves it empty, and fromJsonText<TMeasures> gives nullptr for the text "null".
struct TMeasures {
    std::vector<Measure> items;

    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("items", self.items); }
};
} // namespace vorn::shapes
