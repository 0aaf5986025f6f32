// A BBS node for the end-to-end tests: a second process that writes the library's listings as
// the BBS does while a pass runs, through the engine's locks. It reads one command a line from
// standard input and answers each with one line, "ok" or "error: ..." (tables are DOS paths,
// through the drive map of VARREL_DRIVE_C):
//
//   keep TABLE                          open the table and keep it open (until "close")
//   close TABLE
//   append TABLE TYPE NAME SIZE DATE DESCRIPTION...   a record (DATE YYYYMMDD or "-")
//   set TABLE NAME FIELD VALUE...       a field of the first live file entry of the name
//   delete TABLE NAME                   mark the first live file entry of the name deleted
//   file HOSTPATH BYTES CHAR            write a file of that many bytes of one character
//
// A table that is not kept open is opened for each change and closed after it, as a node that
// opens its tables per upload does. Appends take the engine's short append lock; changes in
// place are made under the whole-file lock, after which the entry is looked up (the lock may
// have moved the handle to a table that replaced the old one).
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "host/xbase/xbase.h"

namespace {

CODE4 code;
std::map<std::string, DATA4*> kept;

struct Handle {
    explicit Handle(const std::string& name) : name(name) {
        auto found = kept.find(name);
        if (found != kept.end()) {
            data = found->second;
        } else {
            data = d4open(&code, name.c_str());
            own = true;
        }
        if (!data) throw std::string("cannot open ") + name;
    }
    ~Handle() {
        if (own && data) (void)d4close(data);
    }
    std::string name;
    DATA4* data = nullptr;
    bool own = false;
};

void setText(DATA4* d, const char* field, const std::string& value) {
    FIELD4* f = d4field(d, field);
    if (!f) throw std::string("no field ") + field;
    Field4(f).assignBytes(value.data(), static_cast<unsigned>(value.size()));
}

void setNumber(DATA4* d, const char* field, long value) {
    FIELD4* f = d4field(d, field);
    if (!f) throw std::string("no field ") + field;
    Field4(f).assignLong(value);
}

// Goes to the first live file entry of the name.
void findEntry(DATA4* d, const std::string& name) {
    FIELD4* type = d4field(d, "ENTRYTYPE");
    FIELD4* dosName = d4field(d, "DOSNAME");
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
        std::string stored(f4ptr(dosName), f4len(dosName));
        stored.erase(stored.find_last_not_of(' ') + 1);
        if (!d4deleted(d) && f4ptr(type)[1] == '1' && stored == name) return;
    }
    throw std::string("no entry ") + name;
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string command, table;
    in >> command;
    if (command == "file") {
        std::string path;
        long bytes = 0;
        char c = 'x';
        in >> path >> bytes >> c;
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(bytes), c);
        return;
    }
    in >> table;
    if (command == "keep") {
        DATA4* d = d4open(&code, table.c_str());
        if (!d) throw std::string("cannot open ") + table;
        kept[table] = d;
    } else if (command == "close") {
        auto found = kept.find(table);
        if (found == kept.end()) throw std::string("not open: ") + table;
        if (d4close(found->second) != 0) throw std::string("cannot close ") + table;
        kept.erase(found);
    } else if (command == "append") {
        int type = 0;
        std::string name, date, description;
        long size = 0;
        in >> type >> name >> size >> date;
        std::getline(in >> std::ws, description);
        Handle h(table);
        if (d4appendStart(h.data, 0) != 0) throw std::string("cannot append");
        d4blank(h.data);
        setNumber(h.data, "ENTRYTYPE", type);
        if (name != "-") setText(h.data, "DOSNAME", name);
        if (type == 1) setNumber(h.data, "SIZE", size);
        if (date != "-") setText(h.data, "DATE", date);
        setText(h.data, "DESCRIPTIO", description);
        setNumber(h.data, "DLCOUNT", 0);
        if (d4append(h.data) != 0 || d4flush(h.data) != 0) throw std::string("cannot append");
    } else if (command == "set" || command == "delete") {
        std::string name, field, value;
        in >> name;
        if (command == "set") {
            in >> field;
            std::getline(in >> std::ws, value);
        }
        Handle h(table);
        if (d4lockAll(h.data) != 0) throw std::string("cannot lock");
        findEntry(h.data, name);
        if (command == "delete")
            d4delete(h.data);
        else if (field == "DLCOUNT")
            setNumber(h.data, "DLCOUNT", std::stol(value));
        else
            setText(h.data, field.c_str(), value);
        if (d4unlock(h.data) != 0) throw std::string("cannot write");
    } else {
        throw std::string("unknown command ") + command;
    }
}

}  // namespace

int main() {
    if (code4init(&code) != 0) return 2;
    code.errOff = 1;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        try {
            run(line);
            std::cout << "ok" << std::endl;
        } catch (const std::string& error) {
            error4set(&code, 0);
            std::cout << "error: " << error << std::endl;
        }
    }
    return code4initUndo(&code) == 0 ? 0 : 1;
}
