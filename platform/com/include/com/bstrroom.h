// A kept room for a long text that is returned as a BSTR: the text is written into the room
// (a TextBuffer, through a TextAppender), and the room itself becomes the returned string, so the
// text is neither copied nor held twice. When the caller frees the string (SysFreeString, any
// module's), the room comes back to its BstrRoom with its pages mapped, for the next text.
//
// A lent string is a BSTR like any other (length, terminator, SysStringLen, VariantCopy ...); its
// block carries a pointer to the room it came from in front of the usual header. Strings and
// rooms belong to one thread, as the control's strings do.
#pragma once

#include "com/com.h"
#include "base/textappender.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace sc::com {

class BstrRoom : public sc::TextBuffer {
public:
    // Rooms of more than `keep` characters are given back to the system when they come back.
    explicit BstrRoom(size_t keep);
    // Strings still lent become plain strings, freed as any other.
    ~BstrRoom();
    BstrRoom(const BstrRoom &) = delete;
    BstrRoom &operator=(const BstrRoom &) = delete;

    // The text written last as a string the caller owns; the room goes with it (the buffer is
    // empty until the string is freed or a new text is written). An empty string when no text
    // was ever written; null when the text is too long for a BSTR.
    BSTR Hand();
    // How many strings are out.
    size_t Lent() const { return lent_.size(); }

    // The header in front of a lent string's usual one: the room it came from (null once the
    // room is gone).
    static constexpr size_t kHead = 16;
    // What SysFreeString does with a lent string's block.
    static void Free(char *block);

private:
    void TakeBack(char *block);

    size_t keep_;
    std::vector<std::pair<char *, size_t>> lent_; // blocks out and their rooms in characters
};

// Rooms for the texts of a caller's string arguments: a text is written into a room that is not
// out and handed as the string, which the argument list frees (HandedBstr), so that passing a
// text costs no allocation. A call made while another's string is out takes a room of its own.
class BstrRooms {
public:
    // Rooms of more than `keep` characters are given back to the system when they come back.
    explicit BstrRooms(size_t keep) : keep_(keep) {}
    // The text as a string the caller owns (null when it is too long for one).
    BSTR Hand(std::wstring_view text);

private:
    size_t keep_;
    std::vector<std::unique_ptr<BstrRoom>> rooms_;
};

} // namespace sc::com
