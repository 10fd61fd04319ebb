/*
 * Declares the per-file set of UI switches and labels together with its JSON reader and writer.
 * WithDefaults and FromJSONString are defined in the .cpp file, while ToJSONString and mapJson are
 * inline. mapJson is one template shared by reading and writing, so each member's JSON key appears
 * once. Every member starts false or empty, and only WithDefaults switches isEnabledPhotoButton
 * on.
 */
#pragma once

// Dynamic UI configuration of one file, kept as JSON text in its file state record.

#include "domain/json/json_mapping.h"

#include <QString>
#include <memory>

namespace vorn::shapes {

// Switches with which scripts adapt the mobile application's screens for one file
// (registered for scripts as `DynamicUIConfiguration`).
struct JSONDynamicUIConfiguration {
    // Each switch is an independent boolean, and the struct enforces no relation between paired
    // ones such as isFileUploadButtonEnabled and isFileUploadButtonDisabled.
    bool isFileUploadButtonEnabled = false;
    bool isNotesAndMeasuresDisabled = false;
    bool isDrawingsDisabled = false;
    bool isBuildingInfoDisabled = false;
    bool isClientInfoDisabled = false;
    bool isAssessmentDateDisabled = false;
    bool isProposalsDisabled = false;
    bool isReadNotesDisabled = false;
    bool isDirectionsDisabled = false;
    bool isAllocationListDisabled = false;
    bool isProgramListDisabled = false;
    bool isClientAddressDisabled = false;
    bool isAddToDoButtonEnabled = false;
    bool isProjectInfoButtonEnabled = false;
    bool isFileUploadButtonDisabled = false;
    // This is true only through WithDefaults; a parsed document that lacks this key leaves it
    // false, because reading starts from the plain object.
    bool isEnabledPhotoButton = false;
    bool isAdvancedRegionCollapsed = false;
    bool isShowExistingOnly = false;
    bool isHideAlreadyUsedItems = false;
    bool isAddAreaNameToAreaItemNameDisabled = false;
    bool isAddItemRecommendButtonDisabled = false;
    bool isMenuItemRecommendedInfoHidden = false;
    bool isMenuItemRecommendedChangeOperatingScheduleHidden = false;
    bool isMenuItemRecommendedRemoveHidden = false;
    bool isItemInfoRecommendButtonDisabled = false;
    // Button caption; a new object carries empty text.
    QString recommendationMeasureButtonText;
    bool isItemInfoAdditionalRecommendationButtonDisabled = false;
    QString additionalMeasureButtonText;
    bool isAddItemCountButtonBypassed = false;
    bool isProposalEditUtilitiesHidden = false;
    bool isProposalCostSavingTabHidden = false;
    bool isProposalOtherTabHidden = false;
    bool isProposalItemCostTabHidden = false;
    // Tab captions that sit next to the matching isProposal…TabHidden switches above.
    QString proposalCostSavingTabText;
    QString proposalOtherTabText;
    QString proposalItemCostTabText;
    bool isAddDeleteProposalHeaderHidden = false;
    bool isAddItemBackButtonHidden = false;
    bool isExistingItemCountButtonHidden = false;
    bool isAddItemAreaBurgerButtonHidden = false;
    bool isAddItemAreaComboDisabled = false;
    bool isHideAddItemSearch = false;
    bool isBtnAddUtilityVisible = false;
    // This is separate from isEnabledPhotoButton and gets no default, so it starts false even in
    // the default object.
    bool isEnabledPhotoButtonAreaItem = false;

    // An empty text or exactly "null" gives a new object with the defaults ("isEnabledPhotoButton"
    // true, everything else false or empty); any other text is read as the document, starting
    // from the plain new object.
    static std::unique_ptr<JSONDynamicUIConfiguration> FromJSONString(const QString& text);
    // A plain object with only isEnabledPhotoButton set to true.
    static JSONDynamicUIConfiguration WithDefaults();
    // Writes every mapped member, including those still at their defaults.
    QString ToJSONString() const { return toJsonText(*this); }

    // The visitor v sets the direction: the same field list reads into self or writes from it,
    // which is why Self is a template parameter that may be const. Keys equal the member names, so
    // renaming a key means stored documents no longer fill that member.
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("isFileUploadButtonEnabled", self.isFileUploadButtonEnabled);
        v.field("isNotesAndMeasuresDisabled", self.isNotesAndMeasuresDisabled);
        v.field("isDrawingsDisabled", self.isDrawingsDisabled);
        v.field("isBuildingInfoDisabled", self.isBuildingInfoDisabled);
        v.field("isClientInfoDisabled", self.isClientInfoDisabled);
        v.field("isAssessmentDateDisabled", self.isAssessmentDateDisabled);
        v.field("isProposalsDisabled", self.isProposalsDisabled);
        v.field("isReadNotesDisabled", self.isReadNotesDisabled);
        v.field("isDirectionsDisabled", self.isDirectionsDisabled);
        v.field("isAllocationListDisabled", self.isAllocationListDisabled);
        v.field("isProgramListDisabled", self.isProgramListDisabled);
        v.field("isClientAddressDisabled", self.isClientAddressDisabled);
        v.field("isAddToDoButtonEnabled", self.isAddToDoButtonEnabled);
        v.field("isProjectInfoButtonEnabled", self.isProjectInfoButtonEnabled);
        v.field("isFileUploadButtonDisabled", self.isFileUploadButtonDisabled);
        v.field("isEnabledPhotoButton", self.isEnabledPhotoButton);
        v.field("isAdvancedRegionCollapsed", self.isAdvancedRegionCollapsed);
        v.field("isShowExistingOnly", self.isShowExistingOnly);
        v.field("isHideAlreadyUsedItems", self.isHideAlreadyUsedItems);
        v.field("isAddAreaNameToAreaItemNameDisabled", self.isAddAreaNameToAreaItemNameDisabled);
        v.field("isAddItemRecommendButtonDisabled", self.isAddItemRecommendButtonDisabled);
        v.field("isMenuItemRecommendedInfoHidden", self.isMenuItemRecommendedInfoHidden);
        v.field("isMenuItemRecommendedChangeOperatingScheduleHidden",
                self.isMenuItemRecommendedChangeOperatingScheduleHidden);
        v.field("isMenuItemRecommendedRemoveHidden", self.isMenuItemRecommendedRemoveHidden);
        v.field("isItemInfoRecommendButtonDisabled", self.isItemInfoRecommendButtonDisabled);
        v.field("recommendationMeasureButtonText", self.recommendationMeasureButtonText);
        v.field("isItemInfoAdditionalRecommendationButtonDisabled",
                self.isItemInfoAdditionalRecommendationButtonDisabled);
        v.field("additionalMeasureButtonText", self.additionalMeasureButtonText);
        v.field("isAddItemCountButtonBypassed", self.isAddItemCountButtonBypassed);
        v.field("isProposalEditUtilitiesHidden", self.isProposalEditUtilitiesHidden);
        v.field("isProposalCostSavingTabHidden", self.isProposalCostSavingTabHidden);
        v.field("isProposalOtherTabHidden", self.isProposalOtherTabHidden);
        v.field("isProposalItemCostTabHidden", self.isProposalItemCostTabHidden);
        v.field("proposalCostSavingTabText", self.proposalCostSavingTabText);
        v.field("proposalOtherTabText", self.proposalOtherTabText);
        v.field("proposalItemCostTabText", self.proposalItemCostTabText);
        v.field("isAddDeleteProposalHeaderHidden", self.isAddDeleteProposalHeaderHidden);
        v.field("isAddItemBackButtonHidden", self.isAddItemBackButtonHidden);
        v.field("isExistingItemCountButtonHidden", self.isExistingItemCountButtonHidden);
        v.field("isAddItemAreaBurgerButtonHidden", self.isAddItemAreaBurgerButtonHidden);
        v.field("isAddItemAreaComboDisabled", self.isAddItemAreaComboDisabled);
        v.field("isHideAddItemSearch", self.isHideAddItemSearch);
        v.field("isBtnAddUtilityVisible", self.isBtnAddUtilityVisible);
        // A new member needs its own field line here, or it is neither saved nor read.
        v.field("isEnabledPhotoButtonAreaItem", self.isEnabledPhotoButtonAreaItem);
    }
};
} // namespace vorn::shapes
