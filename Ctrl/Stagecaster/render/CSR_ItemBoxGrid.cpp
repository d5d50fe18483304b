/*
 * Answers which records of one kind may touch a given box without testing them all. Each record
 * becomes an entry whose box is listed, by entry index, in the hashed grid cells it covers, or in
 * wide_ when it covers too many. Touch and Reset only note what went stale; Query does the work,
 * rebuilding or re-placing entries first and then passing the candidates from the cells and wide_
 * through Collect. Cells, wide_ and index_ all hold positions in entries_, so they are only valid
 * together and are rebuilt together.
 */
#include "CSR_ItemBoxGrid.h"
#include "vocab/ItemKinds.h"

#include "CSR_CharacterRender.h"
#include "CSR_MeshData.h"
#include "CSR_MeshObject.h"
#include "CSR_RenderItem.h"
#include "base/hash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

constexpr int32_t kCellLimit = 1 << 20;  // cell coordinates are cut to 21 bits
constexpr int64_t kMaxCellsPerBox = 64;  // a box over more cells is kept in the wide list
constexpr int64_t kMaxQueryCells = 4096; // a query over more cells looks at every entry

// 0 Character, 1 NPC, 2 Object, -1 for any other word.
int KindCode(const sc::vocab::ItemKindText &kind) {
    return sc::vocab::SpeciesIndex(kind.Kind());
}

// Each coordinate is shifted to 0..2^21-1 and takes 21 bits, 63 in all. The top bit stays clear,
// so no key equals the all-ones key of an empty slot.
uint64_t CellKey(int32_t x, int32_t y, int32_t z) {
    auto bits = [](int32_t v) { return static_cast<uint64_t>(v + kCellLimit) & ((uint64_t{1} << 21) - 1); };
    return bits(x) << 42 | bits(y) << 21 | bits(z);
}

// Boxes that merely touch count as meeting.
bool Meets(const CSR_ItemBoxGrid::Box &a, const CSR_ItemBoxGrid::Box &b) {
    for (int k = 0; k < 3; ++k)
        if (!(a.Lo[k] <= b.Hi[k] && b.Lo[k] <= a.Hi[k]))
            return false;
    return true;
}

} // namespace

// On Unbounded the box may be only partly filled, so callers must not read it unless the result is
// Finite.
CSR_ItemBoxGrid::Extent CSR_ItemBoxGrid::MeshBox(const CSR_MeshData *mesh, Box &box) {
    if (!mesh || mesh->Objects.empty())
        return Extent::None;
    bool first = true;
    for (const auto &object : mesh->Objects) {
        D3DXVECTOR3 lo, hi;
        CSR_CharacterRender::ObjectBox(*object, lo, hi);
        const float a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(a[k]) || !std::isfinite(b[k]))
                return Extent::Unbounded;
            const float l = std::min(a[k], b[k]), h = std::max(a[k], b[k]);
            box.Lo[k] = first ? l : std::min(box.Lo[k], l);
            box.Hi[k] = first ? h : std::max(box.Hi[k], h);
        }
        first = false;
    }
    // Widened so that no rounding of the same sums elsewhere can put a touching box outside.
    for (int k = 0; k < 3; ++k) {
        // A bound of -9 moves out by 0.0001 * 10, to about -9.001. The step can overflow a huge
        // bound, hence the second finite check.
        box.Lo[k] -= 1e-4f * (1.0f + std::fabs(box.Lo[k]));
        box.Hi[k] += 1e-4f * (1.0f + std::fabs(box.Hi[k]));
        if (!std::isfinite(box.Lo[k]) || !std::isfinite(box.Hi[k]))
            return Extent::Unbounded;
    }
    return Extent::Finite;
}

// While the grid is invalid nothing is noted, since the rebuild reads every record anyway. The
// pointer is only stored here, and repeats are kept.
void CSR_ItemBoxGrid::Touch(const CSR_RenderItem *record) {
    if (!valid_ || !record)
        return;
    // Many touches without a query (frames drawn while nothing walks): a rebuild is cheaper.
    if (touched_.size() > entries_.size() + 64)
        Reset();
    else
        touched_.push_back(record);
}

void CSR_ItemBoxGrid::Reset() {
    valid_ = false;
    touched_.clear();
}

size_t CSR_ItemBoxGrid::Slot(uint64_t key) const {
    // The top cellBits_ bits of the hash pick the slot. cellBits_ must not be 0, as that would
    // shift by 64; FindCell returns early on an empty table and AddCell grows it first.
    return static_cast<size_t>(sc::FibonacciHash(key) >> (64 - cellBits_));
}

std::vector<uint32_t> *CSR_ItemBoxGrid::FindCell(uint64_t key) {
    if (cells_.empty())
        return nullptr;
    const size_t mask = cells_.size() - 1;
    // Linear probing ends because at least half the slots are empty. Unplace empties a cell's list
    // but leaves its key, so probe runs are never broken.
    for (size_t at = Slot(key);; at = (at + 1) & mask) {
        Cell &cell = cells_[at];
        if (cell.Key == key)
            return &cell.Entries;
        if (cell.Key == Cell{}.Key)
            return nullptr;
    }
}

std::vector<uint32_t> &CSR_ItemBoxGrid::AddCell(uint64_t key) {
    if (std::vector<uint32_t> *found = FindCell(key))
        return *found;
    // The first key makes 64 slots; the 33rd gives 66 > 64 and doubles them. Slot depends on
    // cellBits_, so every old key is placed anew. Growth moves the cells, so a returned reference
    // holds only until the next AddCell.
    if ((cellsUsed_ + 1) * 2 > cells_.size()) {
        std::vector<Cell> old;
        old.swap(cells_);
        cellBits_ = std::max(cellBits_ + 1, 6);
        cells_.resize(size_t{1} << cellBits_);
        const size_t mask = cells_.size() - 1;
        for (Cell &cell : old) {
            if (cell.Key == Cell{}.Key)
                continue;
            size_t at = Slot(cell.Key);
            while (cells_[at].Key != Cell{}.Key)
                at = (at + 1) & mask;
            cells_[at] = std::move(cell);
        }
    }
    const size_t mask = cells_.size() - 1;
    size_t at = Slot(key);
    while (cells_[at].Key != Cell{}.Key)
        at = (at + 1) & mask;
    ++cellsUsed_;
    cells_[at].Key = key;
    return cells_[at].Entries;
}

// On false the ranges may be only partly filled.
bool CSR_ItemBoxGrid::CellRange(const Box &box, int32_t from[3], int32_t to[3]) const {
    int64_t cells = 1;
    for (int k = 0; k < 3; ++k) {
        // Cells are centred on the origin and on the multiples of their size rather than edged
        // there: items often stand at the origin or at round positions, and a box centred on a
        // cell edge lies in two cells along each axis, eight in all.
        auto cell = [this](float v) {
            // With cell_ 2, a box from -0.5 to 0.5 gives floor(0.25) and floor(0.75), both cell 0.
            // Clamping comes before the cast, which is undefined for values out of range; boxes
            // beyond the limit share the border cells, so meeting boxes still share one.
            const double c = std::floor(static_cast<double>(v) / static_cast<double>(cell_) + 0.5);
            return static_cast<int32_t>(
                std::clamp(c, static_cast<double>(-kCellLimit), static_cast<double>(kCellLimit - 1)));
        };
        from[k] = cell(box.Lo[k]);
        to[k] = cell(box.Hi[k]);
        cells *= static_cast<int64_t>(to[k]) - from[k] + 1;
        // Checked after each axis, so the product cannot overflow.
        if (cells > kMaxQueryCells)
            return false;
    }
    return true;
}

void CSR_ItemBoxGrid::Place(uint32_t index) {
    Entry &e = entries_[index];
    e.Wide = false;
    if (e.Reach == Extent::None || e.Kind < 0)
        return;
    // The cell count is read only after CellRange has filled From and To. A box over 4 x 4 x 4
    // cells still goes into cells; 5 x 4 x 4 makes it wide.
    if (e.Reach == Extent::Unbounded || !CellRange(e.Bounds, e.From, e.To) ||
        (static_cast<int64_t>(e.To[0]) - e.From[0] + 1) * (static_cast<int64_t>(e.To[1]) - e.From[1] + 1) *
                (static_cast<int64_t>(e.To[2]) - e.From[2] + 1) >
            kMaxCellsPerBox) {
        e.Wide = true;
        wide_.push_back(index);
        return;
    }
    for (int32_t x = e.From[0]; x <= e.To[0]; ++x)
        for (int32_t y = e.From[1]; y <= e.To[1]; ++y)
            for (int32_t z = e.From[2]; z <= e.To[2]; ++z)
                AddCell(CellKey(x, y, z)).push_back(index);
}

// Undoes Place from the stored Kind, Reach, Wide, From and To, so it must run before any of them
// changes. The last index fills the gap, so list order is not kept.
void CSR_ItemBoxGrid::Unplace(uint32_t index) {
    Entry &e = entries_[index];
    auto drop = [index](std::vector<uint32_t> &list) {
        auto at = std::find(list.begin(), list.end(), index);
        if (at != list.end()) {
            *at = list.back();
            list.pop_back();
        }
    };
    if (e.Reach == Extent::None || e.Kind < 0)
        return;
    if (e.Wide) {
        drop(wide_);
        return;
    }
    for (int32_t x = e.From[0]; x <= e.To[0]; ++x)
        for (int32_t y = e.From[1]; y <= e.To[1]; ++y)
            for (int32_t z = e.From[2]; z <= e.To[2]; ++z)
                if (std::vector<uint32_t> *cell = FindCell(CellKey(x, y, z)))
                    drop(*cell);
}

void CSR_ItemBoxGrid::Rebuild(const CPtrArray &items) {
    entries_.clear();
    index_.clear();
    cells_.clear();
    cellsUsed_ = 0;
    cellBits_ = 0;
    wide_.clear();
    touched_.clear();
    double extent = 0.0;
    int finite = 0;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const auto *record = static_cast<const CSR_RenderItem *>(items[i]);
        Entry e;
        e.Record = record;
        e.Kind = sc::vocab::SpeciesIndex(record->Kind.Kind());
        if (e.Kind >= 0)
            e.Reach = MeshBox(record->Mesh, e.Bounds);
        if (e.Reach == Extent::Finite) {
            float size = 0.0f;
            // The longest side stands for the box: sides of 1 and 3 give a mean of 2 and cells of
            // size 4.
            for (int k = 0; k < 3; ++k)
                size = std::max(size, e.Bounds.Hi[k] - e.Bounds.Lo[k]);
            extent += size;
            ++finite;
        }
        index_.emplace(record, static_cast<uint32_t>(entries_.size()));
        entries_.push_back(e);
    }
    // Cells twice the mean box size: a box lies in at most eight of them.
    const double cell = finite ? 2.0 * extent / finite : 1.0;
    // The lower limit keeps the division in CellRange away from zero; a sum that overflowed falls
    // back to the largest size.
    cell_ = std::isfinite(cell) ? static_cast<float>(std::clamp(cell, 1e-3, 1e30)) : 1e30f;
    // Placing waits for this second pass because cell_ depends on all the boxes.
    for (uint32_t i = 0; i < entries_.size(); ++i)
        Place(i);
    itemCount_ = items.GetSize();
    valid_ = true;
}

void CSR_ItemBoxGrid::Collect(uint32_t index, int kind, Extent extent, const Box &box,
                              std::vector<int> &ids) {
    Entry &e = entries_[index];
    // A box can be listed in many cells, so the stamp lets each entry be tested once per query.
    // Sharing a cell does not prove contact, hence the box test below.
    if (e.Kind != kind || e.Seen == stamp_ || e.Reach == Extent::None)
        return;
    e.Seen = stamp_;
    if (extent == Extent::Unbounded || e.Reach == Extent::Unbounded || Meets(e.Bounds, box))
        ids.push_back(e.Record->Id);
}

void CSR_ItemBoxGrid::Query(const CPtrArray &items, Extent extent, const Box &box,
                            const sc::vocab::ItemKindText &kind, std::vector<int> &ids) {
    const int code = KindCode(kind);
    // Returning here leaves the touches pending for a later query.
    if (extent == Extent::None || code < 0)
        return;
    // A changed count is noticed here; records swapped at an equal count need Reset.
    if (!valid_ || items.GetSize() != itemCount_)
        Rebuild(items);
    for (size_t t = 0; t < touched_.size(); ++t) {
        auto at = index_.find(touched_[t]);
        if (at == index_.end()) {
            Rebuild(items); // a record the grid has not seen
            break;
        }
        const uint32_t i = at->second;
        Entry &e = entries_[i];
        Box bounds;
        // This kind is the record's current one and hides the parameter; code holds the queried
        // kind.
        const int kind = sc::vocab::SpeciesIndex(e.Record->Kind.Kind());
        const Extent reach = kind >= 0 ? MeshBox(e.Record->Mesh, bounds) : Extent::None;
        if (kind == e.Kind && reach == e.Reach &&
            (reach != Extent::Finite || std::memcmp(&bounds, &e.Bounds, sizeof bounds) == 0))
            continue; // a push of the same transform
        // Unplace needs the old values, so it comes before the assignments.
        Unplace(i);
        e.Kind = kind;
        e.Reach = reach;
        e.Bounds = bounds;
        Place(i);
    }
    touched_.clear();
    // Seen starts at 0, so the stamp must never be 0 during a query. When it wraps, old marks are
    // cleared lest they match again.
    if (++stamp_ == 0) {
        for (Entry &e : entries_)
            e.Seen = 0;
        stamp_ = 1;
    }
    int32_t from[3], to[3];
    if (extent == Extent::Unbounded || !CellRange(box, from, to)) {
        for (uint32_t i = 0; i < entries_.size(); ++i)
            Collect(i, code, extent, box, ids);
        return;
    }
    for (int32_t x = from[0]; x <= to[0]; ++x)
        for (int32_t y = from[1]; y <= to[1]; ++y)
            for (int32_t z = from[2]; z <= to[2]; ++z)
                if (const std::vector<uint32_t> *cell = FindCell(CellKey(x, y, z)))
                    for (uint32_t i : *cell)
                        Collect(i, code, extent, box, ids);
    // Wide entries are in no cell, so every cell query must also go through them.
    for (uint32_t i : wide_)
        Collect(i, code, extent, box, ids);
}
