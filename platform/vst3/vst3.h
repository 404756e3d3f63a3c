// The whole VST 3 binary interface as declared by this project.
#pragma once

#include "vst3_base.h"
#include "vst3_component.h"
#include "vst3_controller.h"
#include "vst3_factory.h"
#include "vst3_message.h"
#include "vst3_processor.h"
#include "vst3_string.h"
#include "vst3_view.h"
