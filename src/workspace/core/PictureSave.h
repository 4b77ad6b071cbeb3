#pragma once
// Saving a picture so that a failure never harms the file it replaces: the
// picture goes into a new file in the target's folder, which is flushed to
// disk and only then renamed over the target. Where the folder takes no new
// file but the file itself may be written, the picture is encoded in memory
// and written over the file in place, once the room for it is reserved.
#include <Magick++.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace workspace {

// The steps of putting a saved file on the disk where a test may make the
// system refuse: called just before the step, a non-zero error makes the step
// fail with it (a close still closes the file).
enum class SaveStep {
    Sync,  // the file's bytes are flushed to the disk
    Close, // the file is closed
};
using SaveSeam = std::function<int(SaveStep)>;

// Writes a file's content through `write` (which returns empty, or why it
// failed) to `path`. The stream `write` gets takes every byte; should the
// disk refuse one, the save fails with the system's reason once `write`
// returns. Normally into a new file in the folder of `path`, named
// after it (".name.XXXXXX") and given from its creation no permission the
// replaced file did not give, flushed to disk and renamed over `path`. A
// replaced file keeps its permissions, and its owner and group where the
// system lets the saver keep them (root; the owner, for a group it is in);
// a group not kept gets no right the old file did not give everyone, and the
// set-user-id and set-group-id bits come back only with both owner and group.
// A link is followed to the file it names and stays a link.
// When the folder takes no new file, or would not let the new file replace
// this one (another user's file in a sticky folder), the content is gathered
// in memory and written into the existing file in place, once the room for
// it is reserved, and the file is cut to length.
// An existing target that is not a regular file, or that may not be written,
// is refused before anything is written. On any failure the new file is
// removed, `path` is left byte for byte as it was, and the reason is returned
// (naming `path` as given): the system's, whenever it refused a write, a
// flush or the close of the file, else the writer's; empty on success.
std::string ReplaceFile(const std::string& path, const std::function<std::string(std::FILE*)>& write,
                        const SaveSeam& seam = {});

// Writes `length` bytes over the existing regular file `path` in place, as
// the in-place path of a save does: the room for them is reserved first, so
// a full disk or a file-size limit fails with the file as it was; then they
// are written and the file is cut to their length. Returns empty, or why not.
std::string OverwriteInPlace(const std::string& path, const void* bytes, std::size_t length);

// The format a save to `path` writes: the one the file name's extension
// names (any case), or the picture's own for a name without an extension.
// An extension naming no format the program writes gives an empty format
// and `refusal` says why.
std::string SaveFormat(const Magick::Image& picture, const std::string& path, std::string& refusal);

// Writes `picture` to `path` through ReplaceFile in the format SaveFormat
// decides; a refused name is refused before anything is written. Returns
// empty, or the reason the save failed: the system's where it refused to
// take the file, the library's where the library refused the picture.
// On success the picture takes the name of the format written, as the
// library's own write gives it. On the in-place path the library encodes the
// picture in memory before the file is touched.
std::string SavePictureFile(Magick::Image& picture, const std::string& path, const SaveSeam& seam = {});

} // namespace workspace
