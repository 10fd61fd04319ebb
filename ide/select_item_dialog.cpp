#include "ide/select_item_dialog.h"

#include "domain/entities/area_item.h"
#include "domain/paths.h"
#include "domain/store/local_database.h"
#include "ide/debug_panes.h"
#include "ide/item_class_names.h"
#include "ide/key_value_grid.h"
#include "platform/json/json_helpers.h"
#include "platform/rtl/text_routines.h"
#include "project/project_data.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace vorn::ide {

namespace {

// A dictionary the project owns as a member, shared without ownership: it
// lives as long as the project.
std::shared_ptr<const TResultDictionary> memberOf(const TResultDictionary& dict) {
    return std::shared_ptr<const TResultDictionary>(std::shared_ptr<void>(), &dict);
}

QWidget* classPanel(QComboBox* classes, QPushButton* button) {
    auto* panel = new QGroupBox(QStringLiteral("Select Classidentifier"));
    auto* layout = new QHBoxLayout(panel);
    layout->addWidget(classes, 1);
    layout->addWidget(button);
    return panel;
}

} // namespace

TFormSelectItem::TFormSelectItem(QWidget* parent)
    : QDialog(parent), m_pages(new QTabWidget), m_projectItems(new QListWidget),
      m_catalogClasses(new QComboBox), m_newClasses(new QComboBox), m_search(new QLineEdit),
      m_catalogList(new QTreeView), m_searchItems(new SearchItemModel(this)),
      m_filter(new CatalogFilter(this)), m_preview(new KeyValueGrid(QStringLiteral("sgPreview"))) {
    setObjectName(QStringLiteral("FormSelectItem"));
    setWindowTitle(QStringLiteral("Select Item for Debugging"));
    resize(620, 640);

    m_projectItems->setObjectName(QStringLiteral("lbProjectItems"));
    m_pages->addTab(m_projectItems, QStringLiteral("From Project"));

    auto* catalog = new QWidget;
    auto* catalogLayout = new QVBoxLayout(catalog);
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("btnClear"));
    m_catalogClasses->setObjectName(QStringLiteral("cbCatalogClass"));
    catalogLayout->addWidget(classPanel(m_catalogClasses, clear));
    m_search->setObjectName(QStringLiteral("edSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search Catalog Item"));
    catalogLayout->addWidget(m_search);
    m_filter->setSourceModel(m_searchItems);
    m_catalogList->setObjectName(QStringLiteral("lvCatalog"));
    m_catalogList->setModel(m_filter);
    m_catalogList->setRootIsDecorated(false);
    m_catalogList->setUniformRowHeights(true); // tens of thousands of rows
    m_catalogList->setAlternatingRowColors(true);
    m_catalogList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_catalogList->header()->setStretchLastSection(false);
    m_catalogList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    catalogLayout->addWidget(m_catalogList, 1);
    m_pages->addTab(catalog, QStringLiteral("From Catalog"));

    auto* fresh = new QWidget;
    auto* freshLayout = new QVBoxLayout(fresh);
    auto* newButton = new QPushButton(QStringLiteral("New"));
    newButton->setObjectName(QStringLiteral("btnNew"));
    m_newClasses->setObjectName(QStringLiteral("cbNewClass"));
    freshLayout->addWidget(classPanel(m_newClasses, newButton));
    freshLayout->addStretch(1);
    m_pages->addTab(fresh, QStringLiteral("New From Classidentifier"));
    m_pages->setCurrentIndex(2);

    // Inside the dialog before Ok becomes its default, so that the dialog
    // returns to Ok whenever the focus leaves another button.
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select Item:")));
    layout->addWidget(m_pages, 3);
    layout->addWidget(new QLabel(QStringLiteral("Preview:")));
    layout->addWidget(m_preview, 2);
    layout->addWidget(buttons);

    auto guarded = [this](const std::function<void()>& action) {
        try {
            action();
        } catch (const Exception& e) {
            log(e.message());
        }
    };
    connect(m_projectItems, &QListWidget::itemClicked, this, [this, guarded](QListWidgetItem* item) {
        if (item) guarded([&] { chooseProjectItem(item->data(Qt::UserRole).toUuid()); });
    });
    connect(m_catalogList, &QAbstractItemView::clicked, this, [this, guarded](const QModelIndex& index) {
        if (const TBOSearchItem* entry = m_filter->item(index.row())) {
            const TBOSearchItem chosen = *entry;
            guarded([&] { chooseCatalogEntry(chosen); });
        }
    });
    connect(m_search, &QLineEdit::textChanged, m_filter, &CatalogFilter::setSearchText);
    connect(m_catalogClasses, &QComboBox::currentTextChanged, m_filter, &CatalogFilter::setClassIdentifier);
    connect(clear, &QPushButton::clicked, this, &TFormSelectItem::clearCatalogClass);
    connect(newButton, &QPushButton::clicked, this, [this, guarded] {
        if (!m_newClasses->currentText().isEmpty())
            guarded([&] { newItemOfClass(m_newClasses->currentText()); });
    });
}

TFormSelectItem::~TFormSelectItem() = default;

void TFormSelectItem::log(const QString& line) const {
    if (m_log) m_log(line);
}

int TFormSelectItem::Present() {
    prepare();
    return exec();
}

void TFormSelectItem::prepare() {
    m_searchItems->setItems(ReadSearchIndex(GetSearchIndexFilename(), m_log));
    fillClassIdentifierLists();
    fillProjectItems();
    clearCatalogClass();
}

void TFormSelectItem::fillClassIdentifierLists() {
    const QStringList classes = ItemClassNames();
    for (QComboBox* box : {m_catalogClasses, m_newClasses}) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(classes);
        box->setCurrentIndex(-1);
    }
}

void TFormSelectItem::fillProjectItems() {
    m_projectItems->clear();
    if (!project) return;
    struct Line {
        QString text;
        QUuid id;
    };
    std::vector<Line> lines;
    for (const auto& [id, dict] : project->areaItemsData) {
        const TResultRef* name = dict->find(QStringLiteral("Internal.Name"));
        lines.push_back({name ? ResultText(**name) : QString(), id});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return AnsiCompareText(a.text, b.text) < 0; });
    for (const Line& line : lines) {
        auto* item = new QListWidgetItem(line.text, m_projectItems);
        item->setData(Qt::UserRole, line.id);
    }
}

void TFormSelectItem::clearCatalogClass() {
    m_catalogClasses->setCurrentIndex(-1);
    m_filter->setClassIdentifier(QString());
}

void TFormSelectItem::clearSelection() {
    m_selectedItem.reset();
    m_selectedExistingItem.reset();
    m_preview->model().setRows({});
}

void TFormSelectItem::chooseProjectItem(const QUuid& id) {
    if (!project) return;
    const TResultDictionaryRef* item = project->areaItemsData.find(id);
    if (!item) return;
    m_selectedItem = *item;
    m_selectedExistingItem.reset();
    if (const TResultDictionaryRef* existing = project->existingAreaItemsData.find(id))
        m_selectedExistingItem = *existing;
    refreshPreview();
}

void TFormSelectItem::chooseCatalogEntry(const TBOSearchItem& entry) {
    if (!project) return;
    if (!IsPlainFileName(entry.classIdentifier) || !QFileInfo::exists(GetCSVFileName(entry.classIdentifier)))
        return;
    // Only the exact braced form: a looser reading would take a damaged id
    // (a missing brace, trailing text) for a catalog item.
    const std::optional<QUuid> id =
        entry.itemId.startsWith(u'{') ? json::parseGuid(entry.itemId) : std::nullopt;
    if (!id) {
        log(QStringLiteral("'%1' is not a valid GUID value").arg(entry.itemId));
        return;
    }
    const AreaItemGraph item(GetAreaItemObject(*id, entry.classIdentifier));
    if (!item) {
        log(QStringLiteral("Catalog item %1 not found in the catalog of %2")
                .arg(entry.itemId, entry.classIdentifier));
        return;
    }
    TProjectData data(*project);
    data.SetupItemData(project->areaItemTempData, item.get(), QString(), QString(), false, QString());
    m_selectedItem = memberOf(project->areaItemTempData);
    data.SetupItemData(project->existingAreaItemTempData, item.get(), QString(), QString(), true,
                       QStringLiteral("Existing."));
    m_selectedExistingItem = memberOf(project->existingAreaItemTempData);
    refreshPreview();
}

void TFormSelectItem::newItemOfClass(const QString& classIdentifier) {
    if (!project || classIdentifier.isEmpty()) return;
    TProjectData data(*project);
    data.NewItemDataFromClassIdentifier(project->areaItemTempData, classIdentifier, QString());
    auto defined = std::make_shared<TResult>();
    defined->valueBoolean = true;
    project->AddKeyValue(project->areaItemTempData, QStringLiteral("Existing.IsDefined"), defined,
                         TResultDatatype::rdtBoolean);
    m_selectedItem = memberOf(project->areaItemTempData);
    data.NewItemDataFromClassIdentifier(project->existingAreaItemTempData, classIdentifier,
                                        QStringLiteral("Existing."));
    m_selectedExistingItem = memberOf(project->existingAreaItemTempData);
    refreshPreview();
}

void TFormSelectItem::refreshPreview() {
    m_preview->model().setRows(m_selectedItem ? SortedResultRows(*m_selectedItem) : KeyValueRows{});
}

} // namespace vorn::ide
