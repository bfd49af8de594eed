#include "play_order.h"

#include "flist.h"

#include <algorithm>

Turn PlayOrder::Next(std::string& path) {
    if (ended_) return Turn::End;
    const Turn turn = ends_ == ListEnds::Skipped ? NextSkippingEnds(path) : NextOfAll(path);
    if (turn == Turn::Path) ++handedOut_;
    ended_ = turn == Turn::End;
    return turn;
}

// The list's cursor never hands out the first path, and the last path found
// so far ends play. With two paths or more the cursor meets the last path
// before it could pass the end, so the end-of-list text is never taken for a
// path.
Turn PlayOrder::NextSkippingEnds(std::string& path) {
    if (handedOut_ == 0 && !list_.scanFinished() && list_.size() < 3) return Turn::NotYet;
    // The next path is at index handedOut_ + 1; it is the last found so far
    // when the list holds no more than one after it. Whether the walk has
    // ended is asked first: once it has, the count read after it is final.
    if (atTheWalk_ == AtTheWalk::Wait && !list_.scanFinished() && handedOut_ + 2 >= list_.size()) return Turn::NotYet;
    path = list_.getNextItem(&origin_);
    if (path == list_.getLastItem() || path == Flist::kEndOfList) return Turn::End;
    return Turn::Path;
}

// The cursor is moved only onto a path already listed: moved past the end, it
// would skip the paths that are listed later in the places it passed over.
Turn PlayOrder::NextOfAll(std::string& path) {
    // Whether the walk has ended is asked first: once it has, the count read
    // after it is final.
    const bool walkEnded = list_.scanFinished();
    if (list_.size() <= handedOut_) return walkEnded ? Turn::End : Turn::NotYet;
    path = handedOut_ == 0 ? list_.getFirstItem(&origin_) : list_.getNextItem(&origin_);
    return Turn::Path;
}

// The cursor is put on the path before it, which the next turn moves on
// from, and the count of turns set as if the turn before it had just been
// taken.
void PlayOrder::StartAt(size_t index) {
    index = std::max(index, FirstIndex());
    if (index > 0) list_.setCursor(index - 1);
    handedOut_ = ends_ == ListEnds::Skipped ? index - 1 : index;
}

// The list's cursor is put on the path handed out now, and the count of
// turns set as if the order had just handed it out: the next turn takes the
// path after it, by the same rule as ever.
bool PlayOrder::Back(size_t from, std::string& path) {
    if (handedOut_ == 0 || ended_) return false;
    from = std::min(from, LastIndex());
    const size_t index = from > FirstIndex() ? from - 1 : FirstIndex();
    list_.setCursor(index);
    path = list_.getItem(index, &origin_);
    handedOut_ = ends_ == ListEnds::Skipped ? index : index + 1;
    return true;
}

bool PlayOrder::OnlyEndsListed() {
    // Whether the walk has ended is asked first: once it has, the count read
    // after it is final.
    const bool walkEnded = list_.scanFinished();
    return ends_ == ListEnds::Skipped && walkEnded && list_.size() > 0 && list_.size() < 3;
}
