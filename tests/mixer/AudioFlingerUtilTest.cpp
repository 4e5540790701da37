#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <log/log.h>

#include <gtest/gtest.h>

#include "audio/mixer/AudioFlingerUtil.h"
#include "support/FdCapture.h"
#include "support/LogCapture.h"

using android::AudioFlingerUtil;
using android::sp;
using android::String8;

namespace {

// The messages the policy service sends, as AudioParameter writes them.
std::string create(int display, int stack) {
    return "smartaudio=1;smartcreatescreen=" + std::to_string(stack) +
           ";smartdisplay=" + std::to_string(display);
}

std::string removeScreen(int display, int stack) {
    return "smartaudio=1;smartdisplay=" + std::to_string(display) +
           ";smartremovescreen=" + std::to_string(stack);
}

std::string mute(int display, int stack, int muted) {
    return "smartaudio=1;smartdisplay=" + std::to_string(display) +
           ";smartmute=" + std::to_string(muted) + ";smartmutescreen=" + std::to_string(stack);
}

std::string displayChange(int srcDisplay, int srcStack, int dstDisplay, int dstStack,
                          const std::string& pids) {
    return "smartaudio=1;smartdst=" + std::to_string(dstStack) +
           ";smartdstdisplay=" + std::to_string(dstDisplay) + ";smartpids=" + pids +
           ";smartsrc=" + std::to_string(srcStack) +
           ";smartsrcdisplay=" + std::to_string(srcDisplay);
}

// The registry as a dump shows it, in a compact form for tables: displays
// in dump order separated by " ", each "D{...}" with its stacks separated
// by ";", each stack "S:ids" ("Sm:ids" when muted), ids joined by ",".
// A dump that is not well formed gives a text starting with "bad dump".
//
//   "Smart Info:\ndisplay -  2 \n stack 3 muted: 1\n    0 - 7 \n"  ->  "2{3m:7}"
std::string summary(const std::string& dump) {
    static const std::regex displayLine("display -  (-?[0-9]+) ");
    static const std::regex stackLine(" stack (-?[0-9]+) muted: ([01])");
    static const std::regex idLine("    ([0-9]+) - (-?[0-9]+) ");
    if (dump.empty() || dump.back() != '\n') return "bad dump (no final newline): " + dump;

    std::istringstream lines(dump);
    std::string line;
    std::getline(lines, line);
    if (line != "Smart Info:") return "bad dump (header): " + dump;

    std::string out;
    bool inDisplay = false;
    bool firstStack = true;
    bool inStack = false;
    int nextPosition = 0;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, displayLine)) {
            if (inDisplay) out += "} ";
            out += m[1].str() + "{";
            inDisplay = true;
            firstStack = true;
            inStack = false;
        } else if (inDisplay && std::regex_match(line, m, stackLine)) {
            if (!firstStack) out += ";";
            out += m[1].str() + (m[2] == "1" ? "m:" : ":");
            firstStack = false;
            inStack = true;
            nextPosition = 0;
        } else if (inStack && std::regex_match(line, m, idLine) &&
                   std::stoi(m[1]) == nextPosition) {
            out += (nextPosition == 0 ? "" : ",") + m[2].str();
            ++nextPosition;
        } else {
            return "bad dump (line \"" + line + "\"): " + dump;
        }
    }
    if (inDisplay) out += "}";
    return out;
}

// The part "D{...}" of a summary, or "" when display D is not in it.
std::string displayPart(const std::string& registry, int display) {
    const std::string prefix = std::to_string(display) + "{";
    std::istringstream items(registry);
    std::string item;
    while (items >> item) {
        if (item.compare(0, prefix.size(), prefix) == 0) return item;
    }
    return "";
}

class AudioFlingerUtilTest : public ::testing::Test {
protected:
    int set(const std::string& text) { return util->setParameters(String8(text.c_str())); }
    void setAll(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) set(text);
    }
    int prepare(int thread, const std::string& text) {
        return util->prepareThreadSetParameters(thread, String8(text.c_str()));
    }
    std::string dump() {
        return nbtest::captureFd([this](int fd) { util->dump(fd); });
    }
    std::string registry() { return summary(dump()); }
    void reset() { util = new AudioFlingerUtil(); }

    nbtest::LogCapture log;
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
};

// One setParameters call on a registry built by setup.
struct RegistryCase {
    const char* what;
    std::vector<std::string> setup;
    std::string text;
    int result;
    const char* registry;  // summary() of the dump afterwards
};

class RegistryTest : public AudioFlingerUtilTest {
protected:
    void run(const std::vector<RegistryCase>& cases) {
        for (const RegistryCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ": " + c.text);
            reset();
            setAll(c.setup);
            EXPECT_EQ(c.result, set(c.text));
            EXPECT_EQ(c.registry, registry());
        }
    }
};

TEST(Summary, ReadsTheDumpForm) {
    EXPECT_EQ("", summary("Smart Info:\n"));
    EXPECT_EQ("2{3m:7,9}",
              summary("Smart Info:\ndisplay -  2 \n stack 3 muted: 1\n    0 - 7 \n    1 - 9 \n"));
    EXPECT_EQ("0{} -1{5:}",
              summary("Smart Info:\ndisplay -  0 \ndisplay -  -1 \n stack 5 muted: 0\n"));
    EXPECT_EQ(0u, summary("Smart Info:\n    0 - 7 \n").rfind("bad dump", 0));
    EXPECT_EQ("1{1:5;2:} 3{}",
              displayPart("1{1:5;2:} 3{}", 1) + " " + displayPart("1{1:5;2:} 3{}", 3));
    EXPECT_EQ("13{}", displayPart("1{1:5;2:} 13{}", 13));
    EXPECT_EQ("", displayPart("1{1:5;2:} 13{}", 3));
}

TEST_F(RegistryTest, CreateScreen) {
    run({
        {"registers display and stack",
         {},
         "smartaudio=1;smartcreatescreen=3;smartdisplay=2",
         1,
         "2{3:}"},
        {"sent again, changes nothing",
         {create(2, 3), mute(2, 3, 1)},
         "smartaudio=1;smartcreatescreen=3;smartdisplay=2",
         1,
         "2{3m:}"},
        {"stack -1 registers the display alone",
         {},
         "smartcreatescreen=-1;smartdisplay=2",
         0,
         "2{}"},
        {"no display key means display 0", {}, "smartcreatescreen=5", 0, "0{5:}"},
        {"negative display kept as unsigned, sorts last",
         {create(7, 1)},
         "smartcreatescreen=5;smartdisplay=-1",
         0,
         "7{1:} -1{5:}"},
        {"another stack sorts in",
         {create(2, 3)},
         "smartaudio=1;smartcreatescreen=1;smartdisplay=2",
         1,
         "2{1:;3:}"},
        {"negative stack other than -1 is a stack, sorts last",
         {create(2, 3)},
         "smartcreatescreen=-5;smartdisplay=2",
         0,
         "2{3:;-5:}"},
        {"smartaudio=0 still applies",
         {},
         "smartaudio=0;smartcreatescreen=4;smartdisplay=1",
         0,
         "1{4:}"},
        {"smartaudio without number",
         {},
         "smartaudio=x;smartcreatescreen=4;smartdisplay=1",
         0,
         "1{4:}"},
        {"trailing characters ignored",
         {},
         "smartaudio=2;smartcreatescreen=4x;smartdisplay=1y",
         1,
         "1{4:}"},
        {"stack without number: no create",
         {},
         "smartaudio=1;smartcreatescreen=abc;smartdisplay=1",
         1,
         ""},
        {"empty stack value: no create",
         {},
         "smartaudio=1;smartcreatescreen=;smartdisplay=1",
         1,
         ""},
        {"display without number reads 0", {}, "smartcreatescreen=4;smartdisplay=abc", 0, "0{4:}"},
    });
}

TEST_F(RegistryTest, MuteScreen) {
    run({
        {"mutes", {create(2, 3)}, "smartdisplay=2;smartmute=1;smartmutescreen=3", 0, "2{3m:}"},
        {"above 1 mutes",
         {create(2, 3)},
         "smartdisplay=2;smartmute=7;smartmutescreen=3",
         0,
         "2{3m:}"},
        {"0 unmutes",
         {create(2, 3), mute(2, 3, 1)},
         "smartdisplay=2;smartmute=0;smartmutescreen=3",
         0,
         "2{3:}"},
        {"negative unmutes",
         {create(2, 3), mute(2, 3, 1)},
         "smartdisplay=2;smartmute=-3;smartmutescreen=3",
         0,
         "2{3:}"},
        {"no number leaves it",
         {create(2, 3), mute(2, 3, 1)},
         "smartdisplay=2;smartmute=abc;smartmutescreen=3",
         0,
         "2{3m:}"},
        {"other stack untouched", {create(2, 3), create(2, 4)}, mute(2, 4, 1), 1, "2{3:;4m:}"},
        {"unregistered display", {create(2, 3)}, mute(5, 3, 1), 1, "2{3:}"},
        {"unregistered stack", {create(2, 3)}, mute(2, 4, 1), 1, "2{3:}"},
        {"no screen key means stack 0", {create(2, 0)}, "smartdisplay=2;smartmute=1", 0, "2{0m:}"},
        // Attention: the mute step runs before the create step.
        {"mute before create",
         {},
         "smartcreatescreen=3;smartdisplay=2;smartmute=1;smartmutescreen=3",
         0,
         "2{3:}"},
        {"flag goes with its stack",
         {create(2, 3), mute(2, 3, 1), removeScreen(2, 3)},
         create(2, 3),
         1,
         "2{3:}"},
    });
}

TEST_F(RegistryTest, RemoveScreen) {
    const std::vector<std::string> two = {create(1, 1), create(2, 3), create(2, 4)};
    run({
        {"negative display empties all", two, "smartdisplay=-1;smartremovescreen=0", 0, ""},
        {"-1 stack removes the display", two, "smartdisplay=2;smartremovescreen=-1", 0, "1{1:}"},
        {"removes one stack", two, removeScreen(2, 3), 1, "1{1:} 2{4:}"},
        {"last stack goes, display stays", {create(2, 3)}, removeScreen(2, 3), 1, "2{}"},
        {"no display key means display 0",
         {create(0, 3), create(0, 4)},
         "smartremovescreen=3",
         0,
         "0{4:}"},
        {"unregistered stack", two, removeScreen(2, 9), 1, "1{1:} 2{3:;4:}"},
        {"unregistered display", two, removeScreen(5, -1), 1, "1{1:} 2{3:;4:}"},
        {"no number: no remove", two, "smartdisplay=2;smartremovescreen=abc", 0, "1{1:} 2{3:;4:}"},
        // Attention: a display registered as -1 can only go with everything.
        {"display -1 empties all", {create(1, 1), create(-1, 5)}, removeScreen(-1, 5), 1, ""},
        {"negative stack other than -1",
         {create(2, 3), "smartcreatescreen=-5;smartdisplay=2"},
         removeScreen(2, -5),
         1,
         "2{3:}"},
    });
}

TEST_F(RegistryTest, MoveBetweenStacks) {
    // Display 1 with stacks 1 (ids 5, 6) and 2 (id 7); display 99 is never registered.
    const std::vector<std::string> base = {create(1, 1), create(1, 2),
                                           displayChange(99, 0, 1, 1, "5,6"),
                                           displayChange(99, 0, 1, 2, "7")};
    std::vector<std::string> threeStacks = base;
    threeStacks.push_back(create(1, 3));
    threeStacks.push_back(displayChange(99, 0, 1, 3, "5,8"));
    threeStacks.push_back(displayChange(99, 0, 1, 2, "5"));  // 1{1:5,6;2:7,5;3:5,8}
    std::vector<std::string> otherDisplay = base;
    otherDisplay.push_back(create(2, 2));
    otherDisplay.push_back(mute(2, 2, 1));

    run({
        {"setup", base, "", 0, "1{1:5,6;2:7}"},
        {"moves one id", base,
         "smartdst=2;smartdstdisplay=1;smartpids=5;smartsrc=1;smartsrcdisplay=1", 0,
         "1{1:6;2:7,5}"},
        {"moves in list order", base, displayChange(1, 1, 1, 2, "6,5"), 1, "1{1:;2:7,6,5}"},
        {"source -1: every stack but the destination", threeStacks,
         displayChange(1, -1, 1, 2, "5,8"), 1, "1{1:6;2:7,5,8;3:}"},
        // Attention: with source -1 the stack whose key is the destination's
        // stays, even when the destination is on another display.
        {"source -1 spares the destination's key", otherDisplay, displayChange(1, -1, 2, 2, "5,7"),
         1, "1{1:6;2:7} 2{2m:5,7}"},
        {"source and destination -1 remove nothing", base, displayChange(1, -1, 1, -1, "5"), 1,
         "1{1:5,6;2:7}"},
        {"all occurrences leave",
         {create(1, 1), create(1, 2), displayChange(99, 0, 1, 1, "5,6,5")},
         displayChange(1, 1, 1, 2, "5"),
         1,
         "1{1:6;2:5}"},
        {"into its own stack goes to the end", base, displayChange(1, 1, 1, 1, "5"), 1,
         "1{1:6,5;2:7}"},
        {"unregistered source still appends", base, displayChange(99, 1, 1, 2, "8"), 1,
         "1{1:5,6;2:7,8}"},
        {"unregistered source stack still appends", base, displayChange(1, 9, 1, 2, "5"), 1,
         "1{1:5,6;2:7,5}"},
        {"unregistered destination still removes", base, displayChange(1, 1, 1, 9, "5"), 1,
         "1{1:6;2:7}"},
        {"destination on another display", otherDisplay, displayChange(1, 1, 2, 2, "6"), 1,
         "1{1:5;2:7} 2{2m:6}"},
        {"destination -1 appends nothing", base, displayChange(99, 0, 1, -1, "8"), 1,
         "1{1:5,6;2:7}"},
        {"no smartpids: no move", base, "smartdst=2;smartdstdisplay=1;smartsrc=1;smartsrcdisplay=1",
         0, "1{1:5,6;2:7}"},
    });
}

TEST_F(RegistryTest, IdListForms) {
    const std::vector<std::string> base = {create(1, 1), create(1, 2),
                                           displayChange(99, 0, 1, 2, "5")};
    run({
        {"duplicates into a stack without them", base, displayChange(99, 0, 1, 1, "6,6"), 1,
         "1{1:6,6;2:5}"},
        {"a held id cancels one list entry", base, displayChange(99, 0, 1, 2, "5,5"), 1,
         "1{1:;2:5,5}"},
        {"0 and below skipped", base, displayChange(99, 0, 1, 1, "0,-3,7"), 1, "1{1:7;2:5}"},
        {"empty list", base, displayChange(99, 0, 1, 1, ""), 1, "1{1:;2:5}"},
        {"empty fields vanish", base, displayChange(99, 0, 1, 1, ",,7,,8,"), 1, "1{1:7,8;2:5}"},
        {"atoi rules", base, displayChange(99, 0, 1, 1, " 7x,+8,abc"), 1, "1{1:7,8;2:5}"},
        {"two -1 are not the clear form", base, displayChange(99, 0, 1, 2, "-1,-1"), 1,
         "1{1:;2:5}"},
    });
}

TEST_F(RegistryTest, ClearForm) {
    const std::vector<std::string> base = {create(1, 1), create(1, 2),
                                           displayChange(99, 0, 1, 1, "5,6"),
                                           displayChange(99, 0, 1, 2, "7"), mute(1, 2, 1)};
    const std::vector<std::string> display3 = {create(3, 1), create(3, 2),
                                               displayChange(99, 0, 3, 1, "5")};
    run({
        {"removes the destination stack", base,
         "smartdst=2;smartdstdisplay=1;smartpids=-1;smartsrc=1;smartsrcdisplay=1", 0, "1{1:5,6}"},
        {"unregistered destination stack", base, displayChange(1, 1, 1, 9, "-1"), 1,
         "1{1:5,6;2m:7}"},
        // Attention: a held id cancels its list entry, and what is left can
        // be the clear form.
        {"held id leaves -1 alone", base, displayChange(99, 0, 1, 2, "7,-1"), 1, "1{1:5,6}"},
        {"whole display, source and destination -1", display3, displayChange(3, -1, 3, -1, "-1"), 1,
         "3{}"},
        {"whole display needs one display", display3, displayChange(2, -1, 3, -1, "-1"), 1,
         "3{1:5;2:}"},
        {"whole display unregistered", base, displayChange(3, -1, 3, -1, "-1"), 1, "1{1:5,6;2m:7}"},
        {"whole display needs source -1", display3, displayChange(3, 1, 3, -1, "-1"), 1,
         "3{1:5;2:}"},
    });
}

TEST_F(AudioFlingerUtilTest, ClearedStackIsGoneUntilCreatedAgain) {
    setAll({create(1, 1), create(1, 2), displayChange(99, 0, 1, 2, "7")});
    set(displayChange(1, 1, 1, 2, "-1"));
    setAll({mute(1, 2, 1), displayChange(99, 0, 1, 2, "8")});
    EXPECT_EQ("1{1:}", registry());
    setAll({create(1, 2), displayChange(99, 0, 1, 2, "8")});
    EXPECT_EQ("1{1:;2:8}", registry());
}

TEST_F(AudioFlingerUtilTest, SetParametersLogsNothing) {
    setAll({create(1, 1), mute(1, 1, 1), displayChange(99, 0, 1, 1, "5"), removeScreen(-1, 0),
            "garbage"});
    EXPECT_TRUE(log.lines().empty());
}

// The move step written out as its definition reads, loop in loop, to check
// the one-pass removals against on random registries and id lists.
class NaiveRegistry {
public:
    void create(int display, int stack) {
        auto& stacks = mDisplays[static_cast<uint32_t>(display)];
        if (stack != -1) stacks.emplace(static_cast<uint32_t>(stack), Stack());
    }

    void move(int srcDisplay, int srcStack, int dstDisplay, int dstStack,
              std::vector<int32_t> list) {
        auto removeListed = [&list](std::vector<uint32_t>& ids) {
            for (size_t i = ids.size(); i-- > 0;) {
                for (int32_t entry : list) {
                    if (ids[i] == static_cast<uint32_t>(entry)) {
                        ids.erase(ids.begin() + static_cast<ptrdiff_t>(i));
                        break;
                    }
                }
            }
        };
        auto source = mDisplays.find(static_cast<uint32_t>(srcDisplay));
        if (source != mDisplays.end()) {
            if (srcStack == -1 && dstStack != -1) {
                for (auto& [key, stack] : source->second) {
                    if (key != static_cast<uint32_t>(dstStack)) removeListed(stack.ids);
                }
            } else if (srcStack != -1) {
                auto stack = source->second.find(static_cast<uint32_t>(srcStack));
                if (stack != source->second.end()) removeListed(stack->second.ids);
            }
        }
        Stack* destination = nullptr;
        auto target = mDisplays.find(static_cast<uint32_t>(dstDisplay));
        if (target != mDisplays.end() && dstStack != -1) {
            auto stack = target->second.find(static_cast<uint32_t>(dstStack));
            if (stack != target->second.end()) destination = &stack->second;
        }
        if (destination != nullptr) {
            for (uint32_t id : destination->ids) {
                for (size_t i = 0; i < list.size(); ++i) {
                    if (static_cast<uint32_t>(list[i]) == id) {
                        list.erase(list.begin() + static_cast<ptrdiff_t>(i));
                        break;
                    }
                }
            }
        }
        if (list.size() == 1 && list[0] == -1) {
            if (dstStack >= 0 && destination != nullptr) {
                target->second.erase(static_cast<uint32_t>(dstStack));
            } else if (srcDisplay == dstDisplay && srcStack == -1 && dstStack == -1 &&
                       target != mDisplays.end()) {
                target->second.clear();
            }
        } else if (dstStack >= 0 && destination != nullptr) {
            for (int32_t entry : list) {
                if (entry > 0) destination->ids.push_back(static_cast<uint32_t>(entry));
            }
        }
    }

    std::string dump() const {
        std::string out = "Smart Info:\n";
        for (const auto& [display, stacks] : mDisplays) {
            out += "display -  " + std::to_string(static_cast<int32_t>(display)) + " \n";
            for (const auto& [key, stack] : stacks) {
                out += " stack " + std::to_string(static_cast<int32_t>(key)) + " muted: 0\n";
                for (size_t i = 0; i < stack.ids.size(); ++i) {
                    out += "    " + std::to_string(i) + " - " +
                           std::to_string(static_cast<int32_t>(stack.ids[i])) + " \n";
                }
            }
        }
        return out;
    }

private:
    struct Stack {
        std::vector<uint32_t> ids;
    };
    std::map<uint32_t, std::map<uint32_t, Stack>> mDisplays;
};

TEST_F(AudioFlingerUtilTest, MoveMatchesTheLoopDefinitionOnRandomInput) {
    std::mt19937 random(20240611);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    NaiveRegistry naive;
    for (int step = 0; step < 3000; ++step) {
        std::string text;
        if (pick(0, 9) < 3) {
            int display = pick(0, 2);
            int stack = pick(-1, 3);
            naive.create(display, stack);
            text = create(display, stack);
        } else {
            std::vector<int32_t> list;
            int length = pick(0, 9);
            for (int i = 0; i < length; ++i)
                list.push_back(pick(-1, 6));          // small range: many duplicates
            if (pick(0, 9) == 0) list.push_back(-1);  // now and then a held id before a -1
            std::string pids;
            for (int32_t id : list) pids += (pids.empty() ? "" : ",") + std::to_string(id);
            int srcDisplay = pick(0, 3);
            int srcStack = pick(-1, 3);
            int dstDisplay = pick(0, 9) < 3 ? srcDisplay : pick(0, 3);
            int dstStack = pick(-1, 3);
            naive.move(srcDisplay, srcStack, dstDisplay, dstStack, list);
            text = displayChange(srcDisplay, srcStack, dstDisplay, dstStack, pids);
        }
        set(text);
        std::string expected = naive.dump();
        std::string actual = dump();
        ASSERT_EQ(expected, actual) << "after step " << step << ": " << text;
    }
}

TEST_F(AudioFlingerUtilTest, LargeMovesTakeLinearTime) {
    // 200000 ids leave a stack that holds them and join one that holds every
    // second of them already; a search per id would make this quadratic.
    const int n = 200000;
    std::string all;
    std::string odd;
    for (int id = 1; id <= n; ++id) {
        all += (id == 1 ? "" : ",") + std::to_string(id);
        if (id % 2 == 1) odd += (id == 1 ? "" : ",") + std::to_string(id);
    }
    setAll({create(1, 1), create(1, 2), displayChange(99, 0, 1, 1, all),
            displayChange(99, 0, 1, 2, odd)});

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, set(displayChange(1, 1, 1, 2, all)));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(10));  // a search per id takes minutes

    std::string expected = "Smart Info:\ndisplay -  1 \n stack 1 muted: 0\n stack 2 muted: 0\n";
    int position = 0;
    for (int id = 1; id <= n; id += 2)
        expected += "    " + std::to_string(position++) + " - " + std::to_string(id) + " \n";
    for (int id = 2; id <= n; id += 2)
        expected += "    " + std::to_string(position++) + " - " + std::to_string(id) + " \n";
    EXPECT_TRUE(dump() == expected);  // not EXPECT_EQ: a failure would print megabytes
}

// Per-thread records.

struct Question {
    std::string what;
    int answer;
    std::function<int(AudioFlingerUtil&)> ask;
};

class ThreadRecordTest : public AudioFlingerUtilTest {
protected:
    static Question invalidate(unsigned int pid, int stream, int output, int answer) {
        std::string what = "shouldInvalidateTrack(3, " + std::to_string(pid) + ", " +
                           std::to_string(stream) + ", " + std::to_string(output) + ")";
        return {what, answer, [=](AudioFlingerUtil& u) {
                    return u.shouldInvalidateTrack(3, pid, stream, output);
                }};
    }
    static Question tracks(int answer) {
        return {"shouldInvalidateTracks(3)", answer,
                [](AudioFlingerUtil& u) { return u.shouldInvalidateTracks(3); }};
    }
    static Question muted(int answer) {
        return {"shouldMute(3)", answer, [](AudioFlingerUtil& u) { return u.shouldMute(3); }};
    }
    void ask(const std::vector<Question>& questions) {
        for (const Question& q : questions) {
            SCOPED_TRACE(q.what);
            EXPECT_EQ(q.answer, q.ask(*util));
        }
    }
};

TEST_F(ThreadRecordTest, AnswersFromTheRecord) {
    const std::string change = displayChange(0, 1, 1, 2, "7,9");
    struct Case {
        std::string text;
        std::vector<Question> questions;
    } cases[] = {
        {change,
         {tracks(1), invalidate(9, 0, 0, 1), invalidate(7, 5, 5, 1), invalidate(8, 3, 0, 0),
          muted(0)}},
        {change + ";smartstream=11",
         {invalidate(8, 1, 0, 1), invalidate(8, 3, 0, 1), invalidate(8, 9, 0, 1),
          invalidate(8, 0, 0, 0), invalidate(8, 2, 0, 0), invalidate(8, 4, 0, 0),
          invalidate(8, 8, 0, 0), invalidate(8, 10, 0, 0), invalidate(8, 11, 0, 0),
          invalidate(8, -1, 0, 0)}},
        // The record's stream is only tested for 0.
        {change + ";smartstream=5", {invalidate(8, 3, 0, 1), invalidate(8, 5, 0, 0)}},
        {"smartaudio=1;smartoutput=13",
         {tracks(0), invalidate(1, 0, 13, 1), invalidate(4242, 7, 13, 1), invalidate(1, 0, 14, 0),
          invalidate(1, 3, 14, 0), muted(0)}},
        {"smartaudio=1;smartoutput=0", {invalidate(1, 0, 0, 0)}},
        {"smartaudio=1;smartoutput=-1", {invalidate(1, 0, -1, 1)}},
        {"smartaudio=1;smartoutput=abc", {invalidate(1, 0, 0, 0)}},
        {mute(1, 2, 0), {muted(1), tracks(0), invalidate(1, 0, 0, 0)}},
        {mute(1, 2, 1), {muted(1)}},
        {"smartaudio=1;smartmute=abc", {muted(0)}},
        {create(1, 2), {muted(0), tracks(0)}},
        {displayChange(1, 2, 1, 3, "-1"),
         {tracks(1), invalidate(4294967295u, 0, 0, 1), invalidate(1, 0, 0, 0)}},
        {"smartaudio=1;smartpids=0,,-3",
         {tracks(1), invalidate(0, 0, 0, 1), invalidate(4294967293u, 0, 0, 1)}},
        {"smartaudio=1;smartpids=", {tracks(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        ASSERT_EQ(1, prepare(3, c.text));
        ask(c.questions);
    }
}

TEST_F(ThreadRecordTest, OnlyMultiDisplayStringsMakeRecords) {
    struct Case {
        const char* text;
        int made;
    } cases[] = {
        {"smartaudio=1", 1},
        {"smartaudio=7;smartpids=5", 1},
        {"smartaudio=0;smartpids=5", 0},
        {"smartaudio=-1;smartpids=5", 0},
        {"smartaudio=abc;smartpids=5", 0},
        {"smartpids=5", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        ASSERT_EQ(1, prepare(3, "smartaudio=1;smartpids=9"));
        EXPECT_EQ(c.made, prepare(3, c.text));
        // A string that makes no record leaves the earlier one in place.
        EXPECT_EQ(c.made ? 0 : 1, util->shouldInvalidateTrack(3, 9, 0, 0));
    }
}

TEST_F(ThreadRecordTest, NewRecordReplacesTheOld) {
    ASSERT_EQ(1, prepare(3, "smartaudio=1;smartpids=5"));
    ASSERT_EQ(1, prepare(3, "smartaudio=1"));
    ask({tracks(0), invalidate(5, 0, 0, 0)});
}

TEST_F(ThreadRecordTest, EndDropsTheRecord) {
    ASSERT_EQ(1, prepare(3, mute(1, 2, 1) + ";smartpids=5;smartoutput=13;smartstream=11"));
    ask({tracks(1), muted(1), invalidate(5, 0, 0, 1)});
    EXPECT_EQ(1, util->endThreadSetParameters(3));
    ask({tracks(0), muted(0), invalidate(5, 3, 13, 0)});
    EXPECT_EQ(0, util->endThreadSetParameters(3));
}

TEST_F(ThreadRecordTest, WithoutARecordEveryQuestionAnswers0) {
    ask({tracks(0), muted(0), invalidate(0, 3, 0, 0), invalidate(5, 1, 13, 0)});
    EXPECT_EQ(0, util->endThreadSetParameters(3));
}

TEST_F(ThreadRecordTest, RecordsArePerThread) {
    ASSERT_EQ(1, prepare(3, "smartaudio=1;smartpids=5"));
    ASSERT_EQ(1, prepare(-3, "smartaudio=1;smartmute=1"));
    EXPECT_EQ(0, util->shouldMute(3));
    EXPECT_EQ(1, util->shouldMute(-3));
    EXPECT_EQ(0, util->shouldInvalidateTracks(-3));
    EXPECT_EQ(1, util->endThreadSetParameters(-3));
    EXPECT_EQ(1, util->shouldInvalidateTracks(3));
}

TEST_F(ThreadRecordTest, RemovingEveryDisplayDropsEveryRecord) {
    setAll({create(1, 2), create(2, 2)});
    ASSERT_EQ(1, prepare(3, "smartaudio=1;smartpids=5"));
    ASSERT_EQ(1, prepare(4, "smartaudio=1;smartpids=5"));

    setAll({removeScreen(1, -1), removeScreen(2, 2)});  // non-negative displays: records stay
    EXPECT_EQ(1, util->shouldInvalidateTracks(3));

    set(removeScreen(-1, 0));
    EXPECT_EQ(0, util->shouldInvalidateTracks(3));
    EXPECT_EQ(0, util->endThreadSetParameters(4));
    EXPECT_EQ("", registry());
}

TEST_F(AudioFlingerUtilTest, IsSmartAudioParametersLogsEveryString) {
    struct Case {
        const char* text;
        int answer;
    } cases[] = {
        {"smartaudio=1;smartcreatescreen=3;smartdisplay=2", 1},
        {"smartaudio=2", 1},
        {"smartaudio=0", 0},
        {"smartaudio=-1", 0},
        {"smartaudio=x", 0},
        {"routing=2", 0},
        {"", 0},
        {"smartaudio=1;note=100%s%n", 1},  // the text is an argument, never a format
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        EXPECT_EQ(c.answer, util->isSmartAudioParameters(String8(c.text)));
        std::vector<nbtest::LogLine> expected = {{ANDROID_LOG_ERROR, "AudioFlingerUtil",
                                                  std::string("is smat audio parater: ") + c.text}};
        if (c.answer)
            expected.push_back(
                {ANDROID_LOG_INFO, "AudioFlingerUtil", "Do NOT wait for parameter handling"});
        EXPECT_EQ(expected, log.lines());
    }
}

// Mute query and dump.

TEST_F(AudioFlingerUtilTest, IsScreenMuteTakesTheFirstStackHoldingTheId) {
    EXPECT_EQ(0, util->isScreenMute(7));  // empty registry
    setAll({create(0, 1), create(0, 2), create(1, 1), create(-1, 1), displayChange(9, 0, 0, 1, "7"),
            displayChange(9, 0, 0, 2, "7,8"), mute(0, 2, 1), displayChange(9, 0, 1, 1, "8,9,10"),
            mute(1, 1, 1), displayChange(9, 0, -1, 1, "9,11")});
    ASSERT_EQ("0{1:7;2m:7,8} 1{1m:8,9,10} -1{1:9,11}", registry());
    struct Case {
        unsigned int pid;
        int muted;
    } cases[] = {
        {7, 0},            // unmuted stack 1 comes before muted stack 2
        {8, 1},            // muted stack 2 of display 0 before display 1
        {9, 1},            // display 1 before display -1, which sorts last
        {10, 1},           // last id of a stack
        {11, 0}, {12, 0},  // held by no stack
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(c.muted, util->isScreenMute(c.pid));
    }
}

TEST_F(AudioFlingerUtilTest, DumpText) {
    EXPECT_EQ("Smart Info:\n", dump());

    setAll({create(2, 3), mute(2, 3, 1), displayChange(9, 0, 2, 3, "7,9")});
    EXPECT_EQ("Smart Info:\ndisplay -  2 \n stack 3 muted: 1\n    0 - 7 \n    1 - 9 \n", dump());

    setAll({"smartcreatescreen=-1;smartdisplay=0", create(2, 4),
            "smartcreatescreen=-5;smartdisplay=-1"});
    EXPECT_EQ(
        "Smart Info:\n"
        "display -  0 \n"
        "display -  2 \n"
        " stack 3 muted: 1\n"
        "    0 - 7 \n"
        "    1 - 9 \n"
        " stack 4 muted: 0\n"
        "display -  -1 \n"
        " stack -5 muted: 0\n",
        dump());
}

TEST_F(AudioFlingerUtilTest, DumpLargerThanThePipeArrivesWhole) {
    std::string pids;
    for (int id = 1000000; id < 1003000; ++id) pids += std::to_string(id) + ",";
    setAll({create(1, 1), displayChange(9, 0, 1, 1, pids)});
    std::string whole = dump();
    ASSERT_GT(whole.size(), 40000u);
    EXPECT_TRUE(whole == nbtest::captureFdSmallPipe([this](int fd) { util->dump(fd); }));
}

std::atomic<int> gSignals{0};
void onSignal(int) { ++gSignals; }

TEST_F(AudioFlingerUtilTest, DumpGoesOnAfterInterruptedWrites) {
    // A reader that starts late keeps the writer blocked on a full pipe while
    // signals arrive; each interrupts the write (EINTR or a short write).
    // The handler stays installed afterwards: a signal still on its way
    // must not end the test program.
    struct sigaction action = {};
    action.sa_handler = onSignal;  // no SA_RESTART
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, nullptr));

    std::string pids;
    for (int id = 1000000; id < 1004000; ++id) pids += std::to_string(id) + ",";
    setAll({create(1, 1), displayChange(9, 0, 1, 1, pids)});
    std::string expected = dump();

    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::atomic<bool> done{false};
    pthread_t writer = pthread_self();
    std::thread interrupter([&] {
        while (!done) {
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char buffer[512];
        for (;;) {
            ssize_t n = read(fds[0], buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    util->dump(fds[1]);
    done = true;
    interrupter.join();
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_TRUE(received == expected)
        << "received " << received.size() << " of " << expected.size() << " bytes";
    EXPECT_GT(gSignals.load(), 0);
}

// Many host threads on one object. Each worker owns one display, so whatever
// the interleaving its display's state after each of its own calls is known,
// and so is the whole registry at the end.
TEST(AudioFlingerUtilThreads, ConcurrentCallsKeepEachDisplayConsistent) {
    nbtest::LogCapture log;
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    const int kWorkers = 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::atomic<long> smartChecks{0};
    std::atomic<bool> stop{false};
    std::vector<std::string> failures(kWorkers + 1);

    auto set = [&util](const std::string& text) {
        return util->setParameters(String8(text.c_str()));
    };
    // Dumps into a memory file of the calling thread and reads it back.
    auto dumpSummary = [&util](int memfd) -> std::string {
        if (ftruncate(memfd, 0) != 0 || lseek(memfd, 0, SEEK_SET) != 0) return "bad dump (memfd)";
        util->dump(memfd);
        off_t size = lseek(memfd, 0, SEEK_CUR);
        std::string text(static_cast<size_t>(size), '\0');
        if (pread(memfd, &text[0], text.size(), 0) != size) return "bad dump (short read)";
        return summary(text);
    };

    auto worker = [&](int t) {
        const int display = 10 + t;
        const int thread = t;
        const int base = 1000 * (t + 1);
        int memfd = memfd_create("dump", MFD_CLOEXEC);
        std::string& failure = failures[static_cast<size_t>(t)];
        auto check = [&failure](bool ok, const std::string& what) {
            if (!ok && failure.empty()) failure = what;
            return ok;
        };
        for (int i = 0; std::chrono::steady_clock::now() < deadline && failure.empty(); ++i) {
            const int a = base + i % 50;
            const int b = base + 50 + i % 50;
            const std::string pids = std::to_string(a) + "," + std::to_string(b);
            check(set(create(display, 1)) == 1 && set(create(display, 2)) == 1, "create");
            set(displayChange(99, 0, display, 1, pids));
            set(mute(display, 2, 1));

            const std::string change = displayChange(display, 1, display, 2, std::to_string(a));
            const String8 text(change.c_str());
            check(util->isSmartAudioParameters(text) == 1, "isSmartAudioParameters");
            ++smartChecks;
            check(util->prepareThreadSetParameters(thread, text) == 1, "prepare");
            check(util->shouldInvalidateTracks(thread) == 1, "shouldInvalidateTracks");
            check(util->shouldInvalidateTrack(thread, static_cast<unsigned>(a), 0, 0) == 1,
                  "track a");
            check(util->shouldInvalidateTrack(thread, static_cast<unsigned>(b), 0, 0) == 0,
                  "track b");
            check(util->shouldMute(thread) == 0, "shouldMute");
            set(change);
            check(util->endThreadSetParameters(thread) == 1, "end");
            check(util->endThreadSetParameters(thread) == 0, "second end");

            check(util->isScreenMute(static_cast<unsigned>(a)) == 1, "a muted");
            check(util->isScreenMute(static_cast<unsigned>(b)) == 0, "b not muted");
            const std::string expected = std::to_string(display) + "{1:" + std::to_string(b) +
                                         ";2m:" + std::to_string(a) + "}";
            const std::string seen = displayPart(dumpSummary(memfd), display);
            check(seen == expected, "dump shows " + seen + ", expected " + expected);

            set(removeScreen(display, -1));
            check(util->isScreenMute(static_cast<unsigned>(a)) == 0, "a gone");
        }
        // The final state of this worker's display.
        set(create(display, 1));
        set(create(display, 2));
        set(displayChange(99, 0, display, 1,
                          std::to_string(base + 1) + "," + std::to_string(base + 2)));
        set(mute(display, 1, 1));
        close(memfd);
    };
    auto reader = [&] {
        int memfd = memfd_create("dump", MFD_CLOEXEC);
        std::string& failure = failures[kWorkers];
        while (!stop && failure.empty()) {
            std::string seen = dumpSummary(memfd);
            if (seen.rfind("bad dump", 0) == 0) failure = seen;
            if (util->isScreenMute(5) != 0) failure = "id 5 muted";
        }
        close(memfd);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t) threads.emplace_back(worker, t);
    std::thread readerThread(reader);
    for (std::thread& thread : threads) thread.join();
    stop = true;
    readerThread.join();

    for (int t = 0; t <= kWorkers; ++t)
        EXPECT_EQ("", failures[static_cast<size_t>(t)]) << "thread " << t;
    std::string expected;
    for (int t = 0; t < kWorkers; ++t) {
        int base = 1000 * (t + 1);
        expected += (t ? " " : "") + std::to_string(10 + t) + "{1m:" + std::to_string(base + 1) +
                    "," + std::to_string(base + 2) + ";2:}";
    }
    EXPECT_EQ(expected, summary(nbtest::captureFd([&util](int fd) { util->dump(fd); })));
    for (int t = 0; t < kWorkers; ++t) EXPECT_EQ(0, util->endThreadSetParameters(t));
    EXPECT_GT(smartChecks.load(), 0);
    EXPECT_EQ(static_cast<size_t>(smartChecks.load()),
              log.texts(ANDROID_LOG_INFO, "AudioFlingerUtil").size());
}

}  // namespace
