/*
 * Declares the processor interface the chain calls (Prepare on set-up, IsActive and Process on
 * each block) and the chain itself, which keeps its processors in the order they were added.
 */
#pragma once
// Ordered container of polymorphic block processors, run one after another.

#include <cstdint>

class IChainProcessor
{
public:
  virtual ~IChainProcessor() = default;
  virtual void Process(double** inputs, double** outputs, int frames) = 0;
  virtual void Prepare(int channels, int blockSize, double sampleRate) = 0;
  virtual bool IsActive() = 0;
};

class CProcessorChain
{
public:
  // How the destructor treats each processor: left to the caller, deleted, or passed to the
  // deleter.
  enum EOwnership { kOwnNone = 0, kOwnDelete = 1, kOwnDeleter = 2 };
  using Deleter = void (*)(IChainProcessor*);

  CProcessorChain();
  ~CProcessorChain();
  CProcessorChain(const CProcessorChain&) = delete;
  CProcessorChain& operator=(const CProcessorChain&) = delete;

  int Add(IChainProcessor* processor);
  // Returns null while the chain is empty.
  IChainProcessor* Get(int index);
  // Counts every added entry, null processors included.
  int NumProcessors() const { return mList ? mList->count : 0; }
  void Prepare(int channels, int blockSize, double sampleRate);
  void ProcessBlock(double** inputs, double** outputs, int frames);

  void SetOwnership(int mode, Deleter deleter = nullptr);

private:
  struct Node
  {
    int32_t tag = 0;
    IChainProcessor* item = nullptr;
    Node* next = nullptr;
    Node* prev = nullptr;
  };
  // Head to tail is the processing order; cursor and cursorIndex are the node and position left by
  // the last Add or Get, and cursorIndex is -1 while the list is empty.
  struct List
  {
    Node* head = nullptr;
    Node* tail = nullptr;
    Node* cursor = nullptr;
    Node* cursor2 = nullptr;
    int32_t cursorIndex = -1;
    int32_t cursorIndex2 = -1;
    int32_t count = 0;
    // SetOwnership stores any int here; only 1 and 2 free the processors.
    int32_t ownership = kOwnDeleter;
    Deleter deleter = nullptr;
  };

  bool EnsureScratch(int channels, int frames);
  void FreeScratch();

  int32_t mChannels = 0;
  int32_t mBlockSize = 0;
  double mSampleRate = 0.0;
  List* mList = nullptr;

  // Scratch channels, made by Prepare and only grown by a longer block.
  double** mScratch = nullptr;
  int mScratchChannels = 0;
  int mScratchFrames = 0;
};
