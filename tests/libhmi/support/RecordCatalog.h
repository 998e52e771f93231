#pragma once

#include <memory>
#include <string>
#include <vector>

#include <thrift/TBase.h>

namespace LibhmiTest {

// Every UX record of the library, reachable by name, so that tables of cases
// can run over all of them without naming each type in each test.
class RecordCatalog {
public:
    struct Kind {
        std::string mName;
        std::unique_ptr<apache::thrift::TBase> (*mMake)();
        std::unique_ptr<apache::thrift::TBase> (*mCopy)(const apache::thrift::TBase&);
        bool (*mEqual)(const apache::thrift::TBase&, const apache::thrift::TBase&);
        std::string (*mPrint)(const apache::thrift::TBase&);
    };

    static const std::vector<Kind>& All();
    // Throws std::out_of_range for a name that is no record.
    static const Kind& Find(const std::string& name);
    // A record of the kind with every field filled by FillingProtocol.
    static std::unique_ptr<apache::thrift::TBase> Filled(const Kind& kind);
};

} // namespace LibhmiTest
