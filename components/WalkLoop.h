#pragma once

#include <utility>
#include <vector>

// What a walk source tells the loop after a step.
enum class WalkStep {
    Next,  // go on with the next entry
    Enter, // walk the folder just opened before the rest of this one
    Stop,  // enter nothing more: the walk ends as after Cancel
    Gone,  // the walk's owner was destroyed: return at once, touching nothing
};

// The loop every walk runs, wherever its folders' entries come from: depth first, without
// recursion, Cancel read before every entry, a folder entered after its entry was reported.
// Source provides:
//   using Frame;                       a folder being walked (default-constructible, movable)
//   WalkStep openRoot(Frame &root);    Enter, Next (the root cannot be opened), Stop or Gone
//   bool cancelled();
//   bool atEnd(const Frame &folder);   every entry of folder has had its turn
//   WalkStep visit(Frame &folder, Frame &opened);  reports folder's next entry; on Enter,
//                                      opened holds the entry's folder
//   void leave(Frame &folder);         before the folder is dropped
//   int finish(bool failed);           after the walk: reports its end, returns its result
template<class Source>
int runWalk(Source &source)
{
    using Frame = typename Source::Frame;
    std::vector<Frame> stack;
    bool failed = false;
    {
        Frame root;
        switch (source.openRoot(root)) {
        case WalkStep::Gone:
            return -1;
        case WalkStep::Enter:
            stack.push_back(std::move(root));
            break;
        case WalkStep::Next:
            failed = true;
            break;
        case WalkStep::Stop:
            break; // the walk enters nothing, and Cancel gives its result
        }
    }
    while (!stack.empty()) {
        if (source.cancelled())
            break;
        Frame &top = stack.back();
        if (source.atEnd(top)) {
            source.leave(top);
            stack.pop_back();
            continue;
        }
        Frame opened;
        const WalkStep step = source.visit(top, opened);
        if (step == WalkStep::Gone)
            return -1;
        if (step == WalkStep::Stop)
            break;
        if (step == WalkStep::Enter)
            stack.push_back(std::move(opened));
    }
    return source.finish(failed);
}
