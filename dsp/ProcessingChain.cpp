/*
 * Runs a doubly linked list of processors over each audio block, feeding each active one the
 * previous one's output through per-channel scratch buffers. Prepare must come before
 * ProcessBlock: it stores the channel count that ProcessBlock walks and sizes the scratch, which
 * ProcessBlock grows only when a block is longer. Get walks from a cursor left by the last Add or
 * Get, so ascending or nearby indexes cost a step or two. The destructor frees the nodes and,
 * according to the ownership mode, the processors, then the scratch.
 */
#include "dsp/ProcessingChain.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
void DeleteItem(IChainProcessor* p) { delete p; }
} // namespace

CProcessorChain::CProcessorChain()
{
  // The default ownership is kOwnDeleter, so without SetOwnership the chain deletes its processors
  // through DeleteItem.
  mList = new List;
  mList->deleter = &DeleteItem;
}

CProcessorChain::~CProcessorChain()
{
  Node* n = mList->head;
  while (n)
  {
    Node* next = n->next;
    // Under kOwnNone only the nodes are freed and the processors stay with the caller.
    if (mList->ownership == kOwnDeleter)
    {
      if (mList->deleter && n->item)
        mList->deleter(n->item);
    }
    else if (mList->ownership == kOwnDelete)
      delete n->item;
    delete n;
    n = next;
  }
  delete mList;
  FreeScratch();
}

void CProcessorChain::SetOwnership(int mode, Deleter deleter)
{
  mList->ownership = mode;
  // A null deleter falls back to plain delete through DeleteItem, so kOwnDeleter never lacks a
  // deleter.
  mList->deleter = deleter ? deleter : &DeleteItem;
}

int CProcessorChain::Add(IChainProcessor* processor)
{
  Node* node = new Node;
  node->item = processor;
  node->prev = mList->tail;
  if (mList->tail)
    mList->tail->next = node;
  else
    mList->head = node;
  mList->tail = node;
  // The cursor moves to the new tail, so Get(count - 1) right after Add needs no walk.
  mList->cursor = node;
  mList->cursorIndex = mList->count;
  mList->count++;
  if (mList->count == 0)
  {
    mList->cursor = nullptr;
    mList->cursorIndex = -1;
  }
  return mList->count;
}

IChainProcessor* CProcessorChain::Get(int index)
{
  if (mList->cursorIndex < 0 || !mList->cursor)
    return nullptr;
  Node* n = mList->cursor;
  int i = mList->cursorIndex;
  // An index past either end stops at the nearest end node and returns its item; with three items,
  // Get(7) returns item 2 and leaves the cursor there.
  while (i < index && n->next)
  {
    n = n->next;
    ++i;
  }
  while (i > index && n->prev)
  {
    n = n->prev;
    --i;
  }
  mList->cursor = n;
  mList->cursorIndex = i;
  return n->item;
}

void CProcessorChain::Prepare(int channels, int blockSize, double sampleRate)
{
  mChannels = channels;
  mBlockSize = blockSize;
  mSampleRate = sampleRate;
  EnsureScratch(channels, blockSize);
  for (Node* n = mList->head; n; n = n->next)
    if (n->item)
      n->item->Prepare(channels, blockSize, sampleRate);
}

void CProcessorChain::FreeScratch()
{
  if (mScratch)
    for (int c = 0; c < mScratchChannels; ++c)
      delete[] mScratch[c];
  delete[] mScratch;
  mScratch = nullptr;
  mScratchChannels = mScratchFrames = 0;
}

bool CProcessorChain::EnsureScratch(int channels, int frames)
{
  // Nonpositive sizes allocate nothing and still report success.
  if (channels <= 0 || frames <= 0)
    return true;
  if (mScratch && channels <= mScratchChannels && frames <= mScratchFrames)
    return true;
  // Each dimension only grows: a scratch of 2 channels by 512 frames asked for 4 by 256 becomes 4
  // by 512.
  const int nc = std::max(channels, mScratchChannels);
  const int nf = std::max(frames, mScratchFrames);
  double** scratch = new (std::nothrow) double*[nc]();
  if (!scratch)
    return false;
  for (int c = 0; c < nc; ++c)
  {
    scratch[c] = new (std::nothrow) double[nf];
    if (!scratch[c])
    {
      for (int k = 0; k < c; ++k)
        delete[] scratch[k];
      delete[] scratch;
      return false;
    }
  }
  // The old buffers are freed only after every new one is made, so a failed allocation leaves the
  // previous scratch in place.
  FreeScratch();
  mScratch = scratch;
  mScratchChannels = nc;
  mScratchFrames = nf;
  return true;
}

void CProcessorChain::ProcessBlock(double** inputs, double** outputs, int frames)
{
  const int n = mChannels;
  if (n <= 0 || frames <= 0 || !inputs || !outputs)
    return;
  // With no processors the block passes straight through, and the copy is skipped where a channel
  // is processed in place.
  if (mList->count == 0 || !mList->head)
  {
    for (int c = 0; c < n; ++c)
      if (inputs[c] && outputs[c] && inputs[c] != outputs[c])
        std::memmove(outputs[c], inputs[c], sizeof(double) * frames);
    return;
  }
  if (!EnsureScratch(n, frames))
    return;
  for (int c = 0; c < n; ++c)
    if (inputs[c])
      std::memcpy(mScratch[c], inputs[c], sizeof(double) * frames);
  for (Node* node = mList->head; node; node = node->next)
  {
    IChainProcessor* p = node->item;
    if (!p || !p->IsActive())
      continue;
    p->Process(mScratch, outputs, frames);
    // The outputs go back into scratch so that the next processor reads this one's result as its
    // input.
    for (int c = 0; c < n; ++c)
      if (outputs[c])
        std::memcpy(mScratch[c], outputs[c], sizeof(double) * frames);
  }
}
