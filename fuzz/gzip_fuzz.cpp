// The gzip of the web layer on any bytes: an Accept-Encoding value is read the same in any
// case and with empty list elements around it, and a refusal of gzip added to any value
// refuses it; any data, whole or streamed in pieces that the input chooses, inflates back to
// itself.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "web/gzip.h"
#include "web/test_client.h"

using web::testing::Gunzip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view bytes = fuzz::AsText(Data, Size);

  const bool accepts = web::AcceptsGzip(bytes);
  std::string upper(bytes);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  FUZZ_CHECK(web::AcceptsGzip(upper) == accepts);
  FUZZ_CHECK(web::AcceptsGzip(" ,\t" + std::string(bytes) + ", ,") == accepts);
  FUZZ_CHECK(!web::AcceptsGzip(std::string(bytes) + ",gzip;q=0"));
  FUZZ_CHECK(!web::AcceptsGzip("x-gzip;q=0.000," + std::string(bytes)));

  const std::string text(bytes);
  FUZZ_CHECK(Gunzip(web::Gzip(text)) == text);

  // Piece and output sizes from the first bytes, the rest as the data.
  if (Size < 2) return 0;
  const std::size_t piece = 1 + Data[0] % 64 * 37;
  const std::size_t outSize = 1 + Data[1] % 32 * 9;
  const std::string data = text.substr(2);
  web::TGzipStream z;
  std::vector<char> out(outSize);
  std::string gz;
  std::size_t at = 0;
  std::string_view pending;
  while (!z.Finished()) {
    if (pending.empty() && at < data.size()) {
      pending = std::string_view(data).substr(at, piece);
      at += pending.size();
    }
    const std::size_t n = z.Step(pending, out, at == data.size());
    FUZZ_CHECK(n <= out.size());
    gz.append(out.data(), n);
  }
  FUZZ_CHECK(Gunzip(gz) == data);
  return 0;
}
