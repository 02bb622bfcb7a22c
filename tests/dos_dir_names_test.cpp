// The DOS names one directory keeps: entries the program adds and removes itself, and names
// that look like aliases without being any.

#include "platform/dos/dos_dir_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::dos;

const std::string* Host(const DirNames& names, const std::string& dos_name) {
  FcbName fcb;
  EXPECT_TRUE(ToFcbName(dos_name, false, fcb)) << dos_name;
  return names.HostOf(fcb);
}

std::string Dos(const DirNames& names, const std::string& host_name) {
  const std::string* dos = names.DosOf(host_name);
  return dos ? *dos : "(none)";
}

// The live entries of the listing a search would walk, as "host=DOS".
std::vector<std::string> Walk(const DosListing& listing) {
  std::vector<std::string> out;
  for (size_t i = 0; i < listing.host.size(); ++i) {
    if (!listing.gone[i]) out.push_back(listing.host[i] + "=" + listing.dos[i]);
  }
  return out;
}

TEST(DirNames, AddAsOfAListedHostNameReplacesItsEntry) {
  DirNames names;
  names.Update({"a.txt", "b.txt"});
  names.AddAs("a.txt", "NEW.TXT");
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(Dos(names, "a.txt"), "NEW.TXT");
  EXPECT_EQ(Host(names, "A.TXT"), nullptr);
  EXPECT_EQ(Walk(*names.Listing()), (std::vector<std::string>{"a.txt=NEW.TXT", "b.txt=B.TXT"}));
}

TEST(DirNames, AFreedHostNameWithATildeIsNotRetiredAsAnAlias) {
  DirNames names;
  // LONGFI~1.TXT is a host name of its own, and its own DOS name: the long name gets ~2.
  names.Update({"LONGFI~1.TXT", "longfilename.txt"});
  ASSERT_EQ(Dos(names, "longfilename.txt"), "LONGFI~2.TXT");
  names.Remove("LONGFI~1.TXT");
  EXPECT_EQ(Host(names, "LONGFI~1.TXT"), nullptr);
  // Free again, not retired: a new long name of the stem takes the smallest number.
  names.Update({"longfilename.txt", "longfirst.txt"});
  EXPECT_EQ(Dos(names, "longfirst.txt"), "LONGFI~1.TXT");
  EXPECT_EQ(Dos(names, "longfilename.txt"), "LONGFI~2.TXT");
  // An alias freed is retired: ~2 is never given again.
  names.Remove("longfilename.txt");
  names.Update({"longfirst.txt", "longfinal.txt"});
  EXPECT_EQ(Dos(names, "longfinal.txt"), "LONGFI~3.TXT");
}

TEST(DirNames, RemovalsLeaveEveryOtherNameAndASearchItsListing) {
  DirNames names;
  std::vector<std::string> hosts;
  hosts.reserve(11);
  for (int i = 0; i < 10; ++i) hosts.push_back("f" + std::to_string(i) + ".txt");
  hosts.emplace_back("Quarterly report.txt");
  names.Update(hosts);
  const auto held = names.Listing();  // a search in progress
  for (int i = 0; i < 4; ++i) names.Remove("f" + std::to_string(i) + ".txt");
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(Walk(*held).size(), 11u);
  EXPECT_EQ(Host(names, "F1.TXT"), nullptr);
  EXPECT_EQ(Dos(names, "f1.txt"), "(none)");
  EXPECT_EQ(Dos(names, "f5.txt"), "F5.TXT");
  EXPECT_EQ(Dos(names, "Quarterly report.txt"), "QUARTE~1.TXT");
  // A removed name made again by the program, and the directory read again: every name as it
  // was, nothing twice.
  names.AddAs("f1.txt", "F1.TXT");
  EXPECT_EQ(*Host(names, "F1.TXT"), "f1.txt");
  std::vector<std::string> now(hosts.begin() + 4, hosts.end());
  now.emplace_back("f1.txt");
  names.Update(now);
  EXPECT_EQ(Walk(*names.Listing()),
            (std::vector<std::string>{"Quarterly report.txt=QUARTE~1.TXT", "f1.txt=F1.TXT",
                                      "f4.txt=F4.TXT", "f5.txt=F5.TXT", "f6.txt=F6.TXT",
                                      "f7.txt=F7.TXT", "f8.txt=F8.TXT", "f9.txt=F9.TXT"}));
  EXPECT_EQ(names.Listing()->gone_count, 0u);
  // Past half the listing gone, it is rebuilt at once.
  for (const char* h : {"f4.txt", "f5.txt", "f6.txt", "f7.txt", "f8.txt"}) names.Remove(h);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.Listing()->host.size(), 3u);
}

}  // namespace
