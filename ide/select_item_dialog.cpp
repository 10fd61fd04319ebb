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
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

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
    m_catalogList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_catalogList->setSelectionBehavior(QAbstractItemView::SelectRows);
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

    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = buttons->addButton(QStringLiteral("cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select Item:")));
    layout->addWidget(m_pages, 3);
    layout->addWidget(new QLabel(QStringLiteral("Preview:")));
    layout->addWidget(m_preview, 2);
    // Added last, the buttons come last in the tab order. Ok becomes the
    // default once inside the dialog, so that the dialog returns to Ok
    // whenever the focus leaves another button.
    layout->addWidget(buttons);
    ok->setDefault(true);

    // A row the author selects, with the mouse or the keyboard, is the
    // choice. Only a selection chooses: the current row alone also moves when
    // the list gets the focus or the filter hides it.
    connect(m_projectItems, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_marking) return;
        const QList<QListWidgetItem*> selected = m_projectItems->selectedItems();
        if (selected.isEmpty()) return markChoice(); // the highlight stays with the choice
        chooseProjectLine(*selected.front());
    });
    connect(m_projectItems, &QListWidget::itemClicked, this, [this](QListWidgetItem* line) {
        if (line && line->data(Qt::UserRole).toUuid() != m_chosenProjectItem) chooseProjectLine(*line);
    });
    connect(m_catalogList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (m_marking) return;
                if (selected.isEmpty()) return markChoice(); // the highlight stays with the choice
                const int row = selected.indexes().front().row();
                // A key moving to a row selects it twice: a row just refused
                // is not tried (and reported) again.
                if (std::exchange(m_refusedCatalogRow, -1) == row) return markChoice();
                m_triedCatalogRow = row;
                chooseCatalogRow(row);
            });
    // A click selects the row first, which chooses it; the click itself
    // chooses only a row the selection did not just try.
    connect(m_catalogList, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() != std::exchange(m_triedCatalogRow, -1)) chooseCatalogRow(index.row());
    });
    m_projectItems->installEventFilter(this);
    m_catalogList->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { filterCatalog([&] { m_filter->setSearchText(text); }); });
    connect(m_catalogClasses, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { filterCatalog([&] { m_filter->setClassIdentifier(text); }); });
    connect(clear, &QPushButton::clicked, this, &TFormSelectItem::clearCatalogClass);
    connect(newButton, &QPushButton::clicked, this, [this] {
        if (m_newClasses->currentText().isEmpty()) return;
        try {
            newItemOfClass(m_newClasses->currentText());
        } catch (const Exception& e) {
            log(e.message());
        }
    });
}

TFormSelectItem::~TFormSelectItem() = default;

bool TFormSelectItem::eventFilter(QObject* watched, QEvent* event) {
    // Before the list's own focus handling, which would make the first row
    // current without selecting it, so that Down skipped it.
    if (event->type() == QEvent::FocusIn && (watched == m_projectItems || watched == m_catalogList) &&
        takeFocus(*static_cast<QAbstractItemView*>(watched), static_cast<QFocusEvent*>(event)->reason()))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TFormSelectItem::takeFocus(QAbstractItemView& list, Qt::FocusReason reason) {
    // A click gives the focus too, and selects the row clicked itself.
    if (reason == Qt::MouseFocusReason) return false;
    QItemSelectionModel& selection = *list.selectionModel();
    if (selection.currentIndex().isValid() || list.model()->rowCount() == 0) return false;
    const QModelIndexList highlighted = selection.selectedRows();
    if (!highlighted.isEmpty()) {
        // The choice is highlighted: the keys go on from it.
        selection.setCurrentIndex(highlighted.front(), QItemSelectionModel::NoUpdate);
        return false;
    }
    // Taking the focus (Tab, its page shown while the focus was on the other
    // page, the dialog shown again) chooses nothing. Given the focus as by a
    // click, the list stays without a current row, and Down then selects
    // (and so chooses) its first row.
    QFocusEvent asClick(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&list, &asClick);
    return true;
}

void TFormSelectItem::log(const QString& line) const {
    if (m_log) m_log(line);
}

int TFormSelectItem::Present() {
    prepare();
    return exec();
}

void TFormSelectItem::prepare() {
    {
        const QScopedValueRollback marking(m_marking, true);
        m_searchItems->setItems(ReadSearchIndex(FindCSVFile(QStringLiteral("searchIndex")), m_log));
        fillClassIdentifierLists();
        fillProjectItems();
    }
    // The class column as wide as the identifiers it shows; the caption
    // column takes the rest.
    m_catalogList->resizeColumnToContents(1);
    // The index was read again: find the kept catalog choice in it.
    m_chosenEntryRow = m_chosenEntry ? m_searchItems->rowOf(*m_chosenEntry) : -1;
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
    filterCatalog([this] {
        m_catalogClasses->setCurrentIndex(-1);
        m_filter->setClassIdentifier(QString());
    });
}

void TFormSelectItem::filterCatalog(const std::function<void()>& change) {
    m_triedCatalogRow = m_refusedCatalogRow = -1; // rows move
    {
        const QScopedValueRollback marking(m_marking, true);
        change();
        // The list goes on from the chosen row while the filter shows it.
        const QModelIndex chosen = chosenCatalogIndex();
        if (chosen.isValid())
            m_catalogList->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::NoUpdate);
    }
    markChoice();
}

QModelIndex TFormSelectItem::chosenCatalogIndex() const {
    if (!m_chosenEntry || m_chosenEntryRow < 0) return {};
    return m_filter->mapFromSource(m_searchItems->index(m_chosenEntryRow, 0));
}

void TFormSelectItem::markChoice() {
    const QScopedValueRollback marking(m_marking, true);
    for (int row = 0; row < m_projectItems->count(); ++row) {
        QListWidgetItem* line = m_projectItems->item(row);
        line->setSelected(!m_chosenProjectItem.isNull() &&
                          line->data(Qt::UserRole).toUuid() == m_chosenProjectItem);
    }
    QItemSelectionModel& selection = *m_catalogList->selectionModel();
    const QModelIndex chosen = chosenCatalogIndex();
    if (chosen.isValid())
        selection.select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection.clearSelection();
}

void TFormSelectItem::clearSelection() {
    m_selectedItem.reset();
    m_selectedExistingItem.reset();
    m_chosenProjectItem = QUuid();
    m_chosenEntry.reset();
    m_chosenEntryRow = -1;
    m_preview->model().setRows({});
    markChoice();
}

bool TFormSelectItem::chooseProjectItem(const QUuid& id) {
    if (!project) return false;
    const TResultDictionaryRef* item = project->areaItemsData.find(id);
    if (!item) return false;
    m_selectedItem = *item;
    m_selectedExistingItem.reset();
    if (const TResultDictionaryRef* existing = project->existingAreaItemsData.find(id))
        m_selectedExistingItem = *existing;
    m_chosenProjectItem = id;
    m_chosenEntry.reset();
    m_chosenEntryRow = -1;
    refreshPreview();
    return true;
}

void TFormSelectItem::chooseProjectLine(const QListWidgetItem& line) {
    try {
        chooseProjectItem(line.data(Qt::UserRole).toUuid());
    } catch (const Exception& e) {
        log(e.message());
    }
    markChoice();
}

void TFormSelectItem::chooseCatalogRow(int proxyRow) {
    const int sourceRow = m_filter->mapToSource(m_filter->index(proxyRow, 0)).row();
    const TBOSearchItem* entry = m_searchItems->item(sourceRow);
    if (entry && !(m_chosenEntry && sourceRow == m_chosenEntryRow)) {
        const TBOSearchItem chosen = *entry;
        bool done = false;
        try {
            done = chooseCatalogEntry(chosen, sourceRow);
        } catch (const Exception& e) {
            log(e.message());
        }
        if (!done) m_refusedCatalogRow = proxyRow;
    }
    markChoice();
}

bool TFormSelectItem::chooseCatalogEntry(const TBOSearchItem& entry, int indexRow) {
    if (!project) return false;
    if (!IsPlainFileName(entry.classIdentifier) || !QFileInfo::exists(FindCSVFile(entry.classIdentifier)))
        return false;
    // Only the exact braced form: a looser reading would take a damaged id
    // (a missing brace, trailing text) for a catalog item.
    const std::optional<QUuid> id =
        entry.itemId.startsWith(u'{') ? json::parseGuid(entry.itemId) : std::nullopt;
    if (!id) {
        log(QStringLiteral("'%1' is not a valid GUID value").arg(entry.itemId));
        return false;
    }
    const AreaItemGraph item(GetAreaItemObject(*id, entry.classIdentifier));
    if (!item) {
        log(QStringLiteral("Catalog item %1 not found in the catalog of %2")
                .arg(entry.itemId, entry.classIdentifier));
        return false;
    }
    TProjectData data(*project);
    data.SetupItemData(project->areaItemTempData, item.get(), QString(), QString(), false, QString());
    m_selectedItem = memberOf(project->areaItemTempData);
    data.SetupItemData(project->existingAreaItemTempData, item.get(), QString(), QString(), true,
                       QStringLiteral("Existing."));
    m_selectedExistingItem = memberOf(project->existingAreaItemTempData);
    m_chosenProjectItem = QUuid();
    m_chosenEntry = entry;
    m_chosenEntryRow = indexRow >= 0 ? indexRow : m_searchItems->rowOf(entry);
    refreshPreview();
    return true;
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
    m_chosenProjectItem = QUuid();
    m_chosenEntry.reset();
    m_chosenEntryRow = -1;
    refreshPreview();
}

void TFormSelectItem::refreshPreview() {
    m_preview->model().setRows(m_selectedItem ? SortedResultRows(*m_selectedItem) : KeyValueRows{});
    m_preview->resizeColumnToContents(0); // whole keys; the values take the rest
    markChoice();
}

} // namespace vorn::ide
