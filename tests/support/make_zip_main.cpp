// SPDX-License-Identifier: MIT
// make_zip OUT.zip NAME=FILE... : a zip for the shell tests, each member NAME holding FILE's
// bytes, or with NAME=zeros:N, N zero bytes (a bomb).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/zip_maker.h"

int main(int argc, char** argv)
{
    using rowscan::test_support::ZipMember;
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_zip OUT.zip NAME=FILE|NAME=zeros:N...\n");
        return 2;
    }
    try {
        std::vector<ZipMember> members;
        for (int i = 2; i < argc; ++i) {
            const std::string word = argv[i];
            const size_t equals = word.find('=');
            if (equals == std::string::npos) throw std::runtime_error("no '=' in " + word);
            ZipMember member;
            member.name = word.substr(0, equals);
            const std::string what = word.substr(equals + 1);
            if (what.rfind("zeros:", 0) == 0) {
                member.zeros = std::stoul(what.substr(6));
            } else {
                member.content = rowscan::test_support::slurp(what);
            }
            members.push_back(member);
        }
        rowscan::test_support::spit(argv[1], rowscan::test_support::make_zip(members));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_zip: %s\n", e.what());
        return 1;
    }
    return 0;
}
