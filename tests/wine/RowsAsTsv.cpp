// SPDX-License-Identifier: MIT
// torvash-rows-tsv: the rows of `torvash --json` on standard input as page, title and link, one row a
// line and tab-separated, UTF-8: the form in which the window tests under Wine read the Linux build's rows.
#include <QJsonDocument>
#include <QJsonObject>

#include <iostream>
#include <string>

int main()
{
    for (std::string line; std::getline(std::cin, line);) {
        const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (row.isEmpty()) {
            std::cerr << "torvash-rows-tsv: not a row: " << line << "\n";
            return 1;
        }
        std::cout << row.value("page").toString().toStdString() << '\t'
                  << row.value("title").toString().toStdString() << '\t'
                  << row.value("link").toString().toStdString() << '\n';
    }
    return std::cout.good() ? 0 : 1;
}
