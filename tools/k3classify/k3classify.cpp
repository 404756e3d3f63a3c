// k3classify FILE: runs the content classifier over a sound file (32000, 44100 or 48000 Hz, its
// channels mixed to mono) and prints one line per verdict: the time in seconds at which it was
// given (3 decimals), a tab, the verdict 0 or 1.
#include "classifier/ContentClassifier.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr sf_count_t kChunkFrames = 4096;
const char* const kUsage = "usage: k3classify FILE.wav";

int Fail(const std::string& message)
{
  std::fprintf(stderr, "k3classify: error: %s\n", message.c_str());
  return 1;
}

struct SoundFile
{
  explicit SoundFile(const char* path) : file(sf_open(path, SFM_READ, &info)) {}
  ~SoundFile()
  {
    if (file)
      sf_close(file);
  }
  SF_INFO info{};
  SNDFILE* file;
};
} // namespace

int main(int argc, char** argv)
{
  if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")))
  {
    std::printf("%s\n", kUsage);
    return 0;
  }
  if (argc != 2)
  {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  SoundFile in(argv[1]);
  if (!in.file)
    return Fail(std::string("cannot read ") + argv[1] + ": " + sf_strerror(nullptr));
  const int rate = in.info.samplerate, channels = in.info.channels;
  if (channels < 1)
    return Fail(std::string("cannot read ") + argv[1] + ": no channels");
  const uint64_t size = CContentClassifier::GetStateSize(uint32_t(rate > 0 ? rate : 0), 1);
  if (size == 0)
    return Fail("unsupported sample rate " + std::to_string(rate) +
                " Hz: the classifier takes 32000, 44100 or 48000 Hz");

  std::vector<uint64_t> block(size / 8 + 1);
  auto* classifier = reinterpret_cast<CContentClassifier*>(block.data());
  if (CContentClassifier::Init(classifier, size, uint32_t(rate), 1) != 0)
    return Fail("the classifier could not be set up");

  // One sample per call, so each verdict is timed to the sample that completed its block.
  std::vector<float> frames(size_t(kChunkFrames) * size_t(channels));
  uint64_t position = 0;
  for (;;)
  {
    const sf_count_t got = sf_readf_float(in.file, frames.data(), kChunkFrames);
    if (got <= 0)
      break;
    for (sf_count_t i = 0; i < got; ++i)
    {
      float mono = 0.0f;
      for (int c = 0; c < channels; ++c)
        mono += frames[size_t(i) * size_t(channels) + size_t(c)];
      mono /= float(channels);
      const int32_t before = classifier->blockCounter;
      const int32_t verdict = CContentClassifier::Process(classifier, &mono, 1);
      ++position;
      if (verdict >= 0 && classifier->blockCounter == 0 && before != 0)
        std::printf("%.3f\t%d\n", double(position) / rate, verdict);
    }
  }
  if (sf_error(in.file) != SF_ERR_NO_ERROR)
    return Fail(std::string("cannot read ") + argv[1] + ": " + sf_strerror(in.file));
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the verdicts");
}
