// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;

namespace torvash {

/**
 * Adds or edits a tracked keyword: its keyword, its sellers (the user's shop first, then the shops they
 * watch, separated by commas), how often it is checked and at what time of day. Refuses to close on
 * what cannot be tracked, saying why.
 */
class TrackedKeywordDialog final : public QDialog
{
    Q_OBJECT

public:
    /** Filled from `tracked` when editing. */
    explicit TrackedKeywordDialog(QWidget* parent,
                                  const std::optional<TrackedKeyword>& tracked = std::nullopt);

    /** The keyword as entered, once accepted; its id and site those it was opened with. */
    [[nodiscard]] const TrackedKeyword& tracked() const { return m_tracked; }
    /** Why the fields cannot be tracked as they are (UTF-8), or nothing when they can. */
    [[nodiscard]] std::optional<QString> refusal();

    void accept() override;

private:
    QLineEdit* m_keyword = nullptr;
    QLineEdit* m_sellers = nullptr;
    QComboBox* m_every = nullptr;
    QLineEdit* m_at = nullptr;
    TrackedKeyword m_tracked;
};

} // namespace torvash
