#include "navdata/formats/file_image.h"

#include <filesystem>
#include <fstream>

namespace roamsync {

std::optional<FileImage> ReadWholeFile(Ui& ui, const std::string& path) {
  // Only a file: opening a named pipe would wait for a writer forever, a device never ends.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    ui.ShowMessage(ui.Text(TextId::kFileAccessError) + "[" + path + "]", "", MessageButtons::kOk);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  FileImage image;
  if (in) {
    image.bytes.resize(kFileImageLimit + 1);
    in.read(image.bytes.data(), static_cast<std::streamsize>(image.bytes.size()));
    image.bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (!in && !in.eof()) {
    ui.ShowMessage(ui.Text(TextId::kFileAccessError) + "[" + path + "]", "", MessageButtons::kOk);
    return std::nullopt;
  }
  if (image.bytes.size() > kFileImageLimit) {
    // Reading on into half a line would turn its first digits into a point: stop at the last
    // whole line, and say so.
    image.bytes.resize(kFileImageLimit);
    const auto last_line_end = image.bytes.rfind('\n');
    image.bytes.resize(last_line_end == std::string::npos ? 0 : last_line_end + 1);
    image.cut = true;
    ui.LogMessage("\"" + path + "\" is longer than " + std::to_string(kFileImageLimit) +
                  " bytes: only its lines within the first " + std::to_string(kFileImageLimit) + " bytes are read");
  }
  return image;
}

}  // namespace roamsync
