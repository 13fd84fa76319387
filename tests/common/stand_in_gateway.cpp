/*
 * Answers HTTP requests with canned XML and keeps a log of what was asked. The constructor builds
 * two shared handlers: one notes the target and parameters, the other calls it first and then
 * picks the answer by the "method" parameter. A request is therefore in the log before its answer
 * goes out, even when that is an error. Handlers and tests may run on different threads, so one
 * mutex guards both lists and the getters return copies.
 */
#include "stand_in_gateway.h"

#include <httplib.h>

namespace mirelo {

namespace commontest {

namespace {

const char *const CategoryAnswer = R"(<?xml version="1.0" encoding="utf-8"?>
<itemcats_get_response><item_cats>
  <item_cat><cid>101</cid><parent_cid>7</parent_cid><name>女装</name><is_parent>true</is_parent></item_cat>
  <item_cat><cid>102</cid><parent_cid>7</parent_cid><name>男装</name><is_parent>false</is_parent></item_cat>
  <item_cat><cid>103</cid><parent_cid>7</parent_cid><name>童装</name></item_cat>
</item_cats></itemcats_get_response>)";

} // namespace

StandInGateway::StandInGateway(const QByteArray &itemAnswer)
{
    // The handlers capture this copy by value, so they do not depend on the constructor's
    // argument.
    const std::string items = itemAnswer.toStdString();
    // Both lists grow under one lock, so the same index in targets() and requests() means the same
    // request.
    auto record = [this](const httplib::Request &request) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_targets.push_back(request.target);
        m_parameters.push_back(request.params);
    };
    auto answer = [record, items](const httplib::Request &request, httplib::Response &response) {
        record(request);
        const std::string method = request.get_param_value("method");
        if (method == "taobao.taobaoke.items.get")
            response.set_content(items, "text/xml");
        else if (method == "taobao.itemcats.get")
            response.set_content(CategoryAnswer, "text/xml");
        else
            response.status = 400;
    };
    m_server.handle(QStringLiteral("/router/rest"), answer);
    m_server.handleHeld(QStringLiteral("/slow/router/rest"), answer);
    m_server.handle(QStringLiteral("/not-xml"), [record](const httplib::Request &request, httplib::Response &response) {
        record(request);
        response.set_content("<html><body>busy</body>", "text/html");
    });
    // The body is a valid item answer, so a client that ignored the status would wrongly read
    // items from it.
    m_server.handle(QStringLiteral("/broken"), [record, items](const httplib::Request &request, httplib::Response &response) {
        record(request);
        response.status = 500;
        response.set_content(items, "text/xml");
    });
}

std::vector<std::string> StandInGateway::targets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_targets;
}

std::vector<std::multimap<std::string, std::string>> StandInGateway::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parameters;
}

} // namespace commontest

} // namespace mirelo
