// Every filter-driver block the simulated devices accept, in the order they
// came: the simulator keeps only the last block of each feature code, which
// cannot tell apart the several blocks one operation sends under one code.
// While an object lives, the simulator in use is wrapped by a recorder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/win/hid_backend.h"

namespace velquin::test {

struct RecordedBlock {
    WORD vendorId, productId;
    std::array<std::uint8_t, sim::kBlockSize> bytes;
};

class BlockRecorder {
public:
    BlockRecorder() {
        win::hid::RegisterSimulatedBackend([this] { return std::make_unique<Backend>(this); });
        win::hid::ResetBackendSelection();
    }
    ~BlockRecorder() {
        win::hid::RegisterSimulatedBackend({});
        sim::RegisterDeviceBackend();
        win::hid::ResetBackendSelection();
    }
    BlockRecorder(const BlockRecorder&) = delete;
    BlockRecorder& operator=(const BlockRecorder&) = delete;

    const std::vector<RecordedBlock>& Blocks() const { return m_Blocks; }
    void Clear() { m_Blocks.clear(); }
    // The n-th block from now (1 the next) is refused, once, as a driver that
    // fails the request; it is not recorded and never reaches the device.
    void Refuse(std::size_t n) { m_RefuseIn = n; }

private:
    class Filter : public win::hid::FilterConnection {
    public:
        Filter(BlockRecorder* r, WORD v, WORD p, std::unique_ptr<win::hid::FilterConnection> inner)
            : m_Recorder(r), m_Vendor(v), m_Product(p), m_Inner(std::move(inner)) {}
        DWORD Control(DWORD code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      DWORD& returned) override {
            if (in.size() == sim::kBlockSize && m_Recorder->m_RefuseIn != 0 && --m_Recorder->m_RefuseIn == 0) {
                returned = 0;
                return ERROR_GEN_FAILURE;
            }
            const DWORD r = m_Inner->Control(code, in, out, returned);
            if (r == ERROR_SUCCESS && in.size() == sim::kBlockSize) {
                RecordedBlock b{m_Vendor, m_Product, {}};
                std::copy(in.begin(), in.end(), b.bytes.begin());
                m_Recorder->m_Blocks.push_back(b);
            }
            return r;
        }

    private:
        BlockRecorder* m_Recorder;
        WORD m_Vendor, m_Product;
        std::unique_ptr<win::hid::FilterConnection> m_Inner;
    };

    class Backend : public win::hid::Backend {
    public:
        explicit Backend(BlockRecorder* r) : m_Recorder(r), m_Inner(sim::MakeDeviceBackend()) {}
        const char* Name() const override { return m_Inner->Name(); }
        std::vector<std::u16string> HidInterfaces() override { return m_Inner->HidInterfaces(); }
        std::unique_ptr<win::hid::Connection> OpenHid(std::u16string_view path, DWORD& error) override {
            return m_Inner->OpenHid(path, error);
        }
        std::unique_ptr<win::hid::FilterConnection> OpenFilter(WORD v, WORD p, DWORD& error) override {
            auto inner = m_Inner->OpenFilter(v, p, error);
            if (!inner) return nullptr;
            return std::make_unique<Filter>(m_Recorder, v, p, std::move(inner));
        }
        std::vector<std::u16string> UsbDeviceNames() override { return m_Inner->UsbDeviceNames(); }
        std::unique_ptr<win::hid::Monitor> WatchInterfaces() override { return m_Inner->WatchInterfaces(); }

    private:
        BlockRecorder* m_Recorder;
        std::unique_ptr<win::hid::Backend> m_Inner;
    };

    std::vector<RecordedBlock> m_Blocks;
    std::size_t m_RefuseIn = 0;
};

}  // namespace velquin::test
