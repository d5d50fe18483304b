// The broad phase of the item collision test: a uniform grid over the boxes of the Character,
// NPC and Object records, each box the union of its objects' boxes as ItemsOverlap reads them.
// The renderer tells it which record's box may have moved (Touch) or that any may have, records
// included (Reset); the grid brings itself up to date at the next query.
#pragma once

#include "base/collections.h"
#include "vocab/ItemKinds.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct CSR_RenderItem;
class CSR_MeshData;

class CSR_ItemBoxGrid {
public:
    struct Box {
        float Lo[3] = {0.0f, 0.0f, 0.0f};
        float Hi[3] = {0.0f, 0.0f, 0.0f};
    };
    enum class Extent { None, Finite, Unbounded };
    // The union of the mesh's object boxes, a little widened: None for no mesh or no object,
    // Unbounded when a bound is not a finite number (such a box meets every other).
    static Extent MeshBox(const CSR_MeshData *mesh, Box &box);

    void Touch(const CSR_RenderItem *record);
    void Reset();
    // Appends to ids the Id of every record of `kind` in items whose box meets `box`: a record of
    // that kind that ItemsOverlap finds touching a mesh of that box is always among them.
    void Query(const CPtrArray &items, Extent extent, const Box &box, const sc::vocab::ItemKindText &kind,
               std::vector<int> &ids);

private:
    struct Entry {
        const CSR_RenderItem *Record = nullptr;
        int Kind = -1;
        Extent Reach = Extent::None;
        Box Bounds;
        bool Wide = false; // listed in wide_ rather than in cells
        int32_t From[3] = {0, 0, 0}, To[3] = {0, 0, 0};
        uint32_t Seen = 0;
    };
    void Rebuild(const CPtrArray &items);
    void Place(uint32_t index);
    void Unplace(uint32_t index);
    bool CellRange(const Box &box, int32_t from[3], int32_t to[3]) const;
    void Collect(uint32_t index, int kind, Extent extent, const Box &box, std::vector<int> &ids);
    // The cell table: open addressing over a power-of-two number of slots, at most half used.
    struct Cell {
        uint64_t Key = ~uint64_t{0}; // no cell key has all bits set
        std::vector<uint32_t> Entries;
    };
    std::vector<uint32_t> *FindCell(uint64_t key);
    std::vector<uint32_t> &AddCell(uint64_t key);
    size_t Slot(uint64_t key) const;

    bool valid_ = false;
    INT_PTR itemCount_ = -1;
    float cell_ = 1.0f;
    uint32_t stamp_ = 0;
    std::vector<Entry> entries_;
    std::unordered_map<const CSR_RenderItem *, uint32_t> index_;
    std::vector<Cell> cells_;
    size_t cellsUsed_ = 0;
    int cellBits_ = 0;
    std::vector<uint32_t> wide_;
    std::vector<const CSR_RenderItem *> touched_;
};
