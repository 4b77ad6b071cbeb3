#pragma once
// Saving a picture so that a failure never harms the file it replaces: the
// picture goes into a new file in the target's folder, which is flushed to
// disk and only then renamed over the target.
#include <Magick++.h>

#include <cstdio>
#include <functional>
#include <string>

namespace workspace {

// Writes a file's content through `write` (which returns empty, or why it
// failed) into a new file in the folder of `path`, flushes it to disk and
// renames it over `path`. A replaced file keeps its permissions; a link is
// followed to the file it names and stays a link. An existing target that is
// not a regular file, or that may not be written, is refused before anything
// is written. On any failure the new file is removed, `path` is left byte for
// byte as it was, and the reason is returned (naming `path` as given);
// empty on success.
std::string ReplaceFile(const std::string& path, const std::function<std::string(std::FILE*)>& write);

// Writes `picture` to `path` through ReplaceFile, in the format the imaging
// library chooses by the name `path` as it always has (a name without a
// known extension keeps the picture's own format, when it has one). Returns
// empty, or the reason the save failed (the library's message among them).
// On success the picture takes the name of the format written, as the
// library's own write gives it.
std::string SavePictureFile(Magick::Image& picture, const std::string& path);

} // namespace workspace
