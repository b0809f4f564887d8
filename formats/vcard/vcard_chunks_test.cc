#include "formats/vcard/vcard_chunks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/memory_file.h"
#include "formats/vcard/vcard_line_scan.h"
#include "formats/vcard/vcard_reader.h"

namespace pvx {
namespace {

struct ReadBack {
  std::vector<ListedContact> contacts;
  std::uint64_t chunks = 0;  // the chunks their reader made contacts of
  int error = 0;
  std::string malformed;
  std::uint64_t skipped = 0;
  std::vector<std::string> unknown_columns;
};

void TakeEnd(const VcardListReader& reader, ReadBack& back) {
  back.error = reader.error();
  back.malformed = reader.malformed();
  back.skipped = reader.skipped();
  back.unknown_columns = reader.unknown_columns();
}

// Every contact of `cards` read one card at a time, `read_size` bytes a read.
ReadBack ReadOneByOne(const std::string& cards, std::size_t read_size) {
  MemoryInput input(cards, read_size);
  VcardListReader reader(input);
  ReadBack back;
  for (ListedContact contact; reader.Next(contact);) back.contacts.push_back(contact);
  TakeEnd(reader, back);
  return back;
}

// Every contact of `cards` as pvxin reads a list in chunks: chunks of at most
// `per_chunk` cards made contacts by a chunk reader, what they passed over
// counted, the rest read by Next().
ReadBack ReadInChunks(const std::string& cards, std::size_t read_size, std::size_t per_chunk) {
  MemoryInput input(cards, read_size);
  VcardListReader reader(input);
  ReadBack back;
  ChunkedContactList* const chunked = reader.chunked();
  const std::unique_ptr<ChunkContacts> contacts = chunked->ChunkReader();
  ListedContact contact;
  for (ContactChunk chunk; chunked->ReadChunk(chunk, per_chunk); ++back.chunks) {
    contacts->Begin(chunk);
    while (contacts->Next(contact)) back.contacts.push_back(contact);
    contacts->End();
    chunked->CountPassedOver(chunk);
  }
  while (reader.Next(contact)) back.contacts.push_back(contact);
  TakeEnd(reader, back);
  return back;
}

void ExpectSameRead(const ReadBack& chunked, const ReadBack& alone) {
  ASSERT_EQ(chunked.contacts.size(), alone.contacts.size());
  for (std::size_t i = 0; i < alone.contacts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chunked.contacts[i].text, alone.contacts[i].text);
    EXPECT_EQ(chunked.contacts[i].where, alone.contacts[i].where);
    EXPECT_EQ(chunked.contacts[i].start, alone.contacts[i].start);
    EXPECT_EQ(chunked.contacts[i].notes, alone.contacts[i].notes);
  }
  EXPECT_EQ(chunked.error, alone.error);
  EXPECT_EQ(chunked.malformed, alone.malformed);
  EXPECT_EQ(chunked.skipped, alone.skipped);
  EXPECT_EQ(chunked.unknown_columns, alone.unknown_columns);
}

// The lines a generated card is made of, line ends left out: each is read
// in a way of its own, and several would end a card where a cutter that read
// them as plain lines would not.
const std::vector<std::vector<std::string>> kPieces = {
    {"N:Doe;Jo;;;"},
    {"FN:Jo Doe"},
    {"ADR;TYPE=HOME:;;1 Elm St. Apt 2;Boston;MA;02139-4307;"},
    {"item1.ADR:;;2 Oak Ave.;Salem;OR;97301;", "item1.X-ABLABEL:Home"},
    {"TEL;TYPE=\"work,pref\":+1 555 555 0100"},
    {"TEL:555-0101"},
    {"ORG:Acme\\, Inc.;Sales"},
    {"CATEGORIES:a,b", "CATEGORIES:c"},
    {"NOTE:folded", " on", "\tand on"},
    {"NOTE:folded on an END", " END:VCARD"},
    // Soft line breaks: the lines behind them go on the value, END:VCARD too.
    {"NOTE;ENCODING=QUOTED-PRINTABLE:soft =", "END:VCARD", "still the note"},
    {"NOTE;QUOTED-PRINTABLE:two=", "=", "=3D"},
    // A plain line that goes on a value: the lines behind it are read anew.
    {"NOTE;QUOTED-PRINTABLE:soft=", "plain", "BEGIN:VCARD", "END:VCARD", "BEGIN:VCARD", "N:In",
     "END:VCARD"},
    {"X-PLAIN:ends with an equals sign=", "EMAIL:a@example.com"},
    {"BDAY:1990-01-01", "EMAIL;TYPE=INTERNET:b@example.com", "bday:lower"},
    {"AGENT:", "BEGIN:VCARD", "N:Agent;In", "END:VCARD"},
    {"X-EMPTY-NEXT:x", ""},
    {"a line that is no property"},
    {"X-B:Bob.Barker", "X-E:St.Elm"},
    {"UID:urn:uuid:8521cfb6-a64c-5df3-a965-edfec15a4978"},
};

// `count` cards of random pieces, with random line ends (CR LF or LF) and
// empty lines between cards; `cased` writes some BEGIN and END lines in
// lower case and with blanks behind them.
std::string GeneratedCards(unsigned seed, int count) {
  std::mt19937 random(seed);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const bool mixed_ends = pick(2) == 0;
  const std::string file_end = pick(2) == 0 ? "\r\n" : "\n";
  const auto end = [&] { return mixed_ends && pick(3) == 0 ? std::string("\n") : file_end; };
  std::string cards;
  for (int card = 0; card < count; ++card) {
    cards += (pick(8) == 0 ? "begin:vcard" : "BEGIN:VCARD") + end();
    for (std::size_t pieces = pick(7); pieces > 0; --pieces) {
      for (const std::string& line : kPieces[pick(kPieces.size())]) cards += line + end();
    }
    cards += (pick(8) == 0 ? "End:VCard \t" : "END:VCARD") + end();
    if (pick(6) == 0) cards += end();
  }
  return cards;
}

// The chunks give the contacts, counts and names that a reading card by card
// gives: generated cards of folded lines, soft line breaks, groups, quotes,
// cards inside cards, either line end; chunks of one card up to many, reads
// of a few bytes (cards across the cutter's reads) up to the whole file.
TEST(VcardChunksTest, ChunksGiveWhatACardByCardReadingGives) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    const std::string cards = GeneratedCards(seed, 300);
    const ReadBack alone = ReadOneByOne(cards, SIZE_MAX);
    ASSERT_GT(alone.contacts.size(), 200u);
    for (const std::size_t read_size : {std::size_t{7}, std::size_t{1000}, SIZE_MAX}) {
      for (const std::size_t per_chunk : {1, 3, 1024}) {
        SCOPED_TRACE(testing::Message() << read_size << " bytes a read, " << per_chunk);
        const ReadBack chunked = ReadInChunks(cards, read_size, per_chunk);
        ExpectSameRead(chunked, alone);
        // The cards that a chunk may hold were read in chunks, not by Next().
        if (per_chunk == 1) {
          EXPECT_GT(chunked.chunks, 100u);
        }
      }
    }
  }
}

// What ends the chunks (a group that makes a line END:VCARD, a quote before
// the colon of BEGIN) leaves the rest to Next(), which reads it as a reading
// card by card does.
TEST(VcardChunksTest, WhatEndsTheChunksLeavesTheRestToNext) {
  const std::string before = GeneratedCards(101, 60);
  const std::string after = GeneratedCards(102, 60);
  for (const char* unsure : {"BEGIN:VCARD\r\nN:In;Group\r\nitem1.END:VCARD\r\nEND:VCARD\r\n",
                             "BEGIN:VCARD\r\nX-Q;A=\"b:c\":d\r\nEND:VCARD\r\n",
                             "BEGIN:VCARD\r\nNOTE;QUOTED-PRINTABLE:a=\r\n\r\nEND:VCARD\r\n"}) {
    SCOPED_TRACE(unsure);
    const std::string cards = before + unsure + after;
    const ReadBack alone = ReadOneByOne(cards, SIZE_MAX);
    for (const std::size_t per_chunk : {1, 1024}) {
      ExpectSameRead(ReadInChunks(cards, 1000, per_chunk), alone);
    }
  }
}

// The pass goes over the plain lines and stops at the first line that is
// not plain, or that a folded line, a soft line break or the end of the
// bytes may go on from.
TEST(VcardLineScanTest, PlainLinesArePassedOver) {
  const std::string run = [] {
    std::string lines;
    for (int line = 0; line < 40; ++line) lines += "X-A:0123456789\r\n";
    return lines;
  }();
  const struct {
    std::string bytes;
    std::string stop;  // what the pass stops before; empty: at the end
    std::uint64_t lines;
  } kCases[] = {
      {"N:a\r\nFN:b\nEND:VCARD\r\n", "END:VCARD\r\n", 2},
      {run + "end:vcard\r\n", "end:vcard\r\n", 40},
      {run + "BDAY:1\r\nN:a\r\n", "BDAY:1\r\nN:a\r\n", 40},
      {"N:a\r\n folded\r\nX:y\r\n", "N:a\r\n folded\r\nX:y\r\n", 0},
      {"N:a\r\nFN:b\r\n\tfolded\r\nX:y\r\n", "FN:b\r\n\tfolded\r\nX:y\r\n", 1},
      {"N:a\r\nX;Q=\"v\":y\r\nZ:z\r\n", "X;Q=\"v\":y\r\nZ:z\r\n", 1},
      {"N:a=\r\nX:y\r\nZ:z\r\n", "N:a=\r\nX:y\r\nZ:z\r\n", 0},
      {"N:a\r\nitem1.End:VCARD\r\nZ:z\r\n", "item1.End:VCARD\r\nZ:z\r\n", 1},
      {"N:a\r\nitem1.ADR:x\r\nZ:z\r\n", "Z:z\r\n", 2},
      {"N:a\r\n\r\nZ:z\r\n", "\r\nZ:z\r\n", 1},
      {"N:a\r\n\nZ:z\r\n", "\nZ:z\r\n", 1},
      {"N:a\r\nZ:z", "Z:z", 1},
      {"X:" + std::string(100, 'x') + "\r\nZ:z\r\n", "X:" + std::string(100, 'x') + "\r\nZ:z\r\n",
       0},
      {"", "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    std::uint64_t lines = 5;
    EXPECT_EQ(SkipPlainCardLines(bytes, 0, 64, lines), c.bytes.size() - c.stop.size());
    EXPECT_EQ(lines, 5 + c.lines);
  }
}

// The vector pass marks the bytes that the byte by byte one marks, at every
// place of the signs it looks for within a block and at its edges.
TEST(VcardLineScanTest, BlocksAreMarkedAsByteByByte) {
  using vcard_line_scan_internal::BlockMarks;
  std::mt19937 random(7);
  const std::string signs = "\n\r\"=.BbEeAa: \t\x80";
  for (int block = 0; block < 2000; ++block) {
    std::vector<std::uint8_t> bytes(65);
    for (std::uint8_t& byte : bytes) {
      byte = static_cast<std::uint8_t>(signs[random() % signs.size()]);
    }
    const BlockMarks vector = vcard_line_scan_internal::MarkBlock(bytes.data());
    const BlockMarks one_by_one = vcard_line_scan_internal::MarkBytes(bytes);
    EXPECT_EQ(vector.newlines, one_by_one.newlines);
    EXPECT_EQ(vector.unsure, one_by_one.unsure);
  }
}

}  // namespace
}  // namespace pvx
