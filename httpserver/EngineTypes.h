#pragma once

#include "httpserver/HeaderMap.h"
#include "httpserver/Server.h"
#include "httpserver/ThreadPool.h"

#include <boost/system/error_code.hpp>
